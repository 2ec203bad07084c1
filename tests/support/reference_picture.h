// Screenshots against the reference pictures in tests/reference/. With the environment
// variable UPDATE_REFERENCE_SCREENS set, the shot becomes the new reference instead (and the
// test is skipped), after a deliberate change of the artwork or the text drawing.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// Fails the test when more than a small share of pixels differs from tests/reference/NAME.png
// by more than a small amount in any channel.
void ExpectMatchesReference(const std::filesystem::path& shot, const std::string& name);

}  // namespace testing_support
