// The program that makes a precompiled header for programs: the framework's
// (cmake/JuceCompile.cmake) and the library tests' (tests/CMakeLists.txt).
int main()
{
    return 0;
}
