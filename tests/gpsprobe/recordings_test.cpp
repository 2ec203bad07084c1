// Every recording in the test data, as a replay sends it, through the splitter and the
// decoders, against the table of what the rules give.
#include <gtest/gtest.h>

#include "recording_table.h"

namespace gpsprobe_test {
namespace {

class RecordingTest : public ::testing::TestWithParam<Recording> {};

TEST_P(RecordingTest, DecodesToWhatTheRulesGive) {
  std::string stream = ReplayOf(GetParam().file);
  ASSERT_FALSE(stream.empty());
  ExpectDecodedAs(DecodeStream(stream), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingTest, ::testing::ValuesIn(kRecordings),
                         [](const auto& info) { return RecordingName(info.param); });

}  // namespace
}  // namespace gpsprobe_test
