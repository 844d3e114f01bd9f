// A library in the plug-in folder that exports no device procedure.
extern "C" __attribute__((visibility("default"))) int NotADeviceProcedure()
{
    return 0;
}
