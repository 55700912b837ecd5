// Every layer library of the program compiles this file, so that a layer whose folders are
// still empty is a valid (empty) library.
namespace {
[[maybe_unused]] constexpr int kLayerAnchor = 0;
}  // namespace
