// The library that makes the framework's precompiled header for libraries (cmake/JuceCompile.cmake).
namespace vantor::pch
{
int libraryMarker = 0;
}
