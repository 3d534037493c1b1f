// A module for the module tests: one exported function, nothing else.
extern "C" __attribute__((visibility("default"))) int nkosTestModuleAnswer() {
  return 42;
}
