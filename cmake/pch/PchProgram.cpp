// The program that makes the framework's precompiled header for programs (cmake/JuceCompile.cmake).
int main()
{
    return 0;
}
