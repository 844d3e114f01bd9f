// A library with resources of its own, for the tests of module selection.
__attribute__((visibility("default"))) int ResTestLibraryFunction()
{
    return 1;
}
