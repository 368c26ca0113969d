// A loadable library that is not a module: it lacks the entry function. Used
// as a test bundle for the loader's "no entry point" path.
extern "C" __attribute__((visibility("default"))) int maidsim_fixture_without_entry_point()
{
    return 0;
}
