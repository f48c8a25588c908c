// The entry point of an image that is only linked, never run: it holds every member of
// every library of the installer (see installer/CMakeLists.txt), so that a name defined
// twice across them stops the build with "multiple definition".
int main() { return 0; }
