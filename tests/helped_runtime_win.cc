// Linked into a copy of the test double, makes it need vexmor_helper.dll: the
// call runs when the double is loaded, so the loader must find the helper.
extern "C" __declspec(dllimport) int RuntimeHelper();

namespace {

[[maybe_unused]] const int gHelper = RuntimeHelper();

}  // namespace
