/*
 * Opens the bold, then the regular weight of one font family, stopping at the first failure.
 */
#include "design.h"

namespace artwork {

bool Fonts::Open(std::string* error) {
  return bold.Open("NanumSquareRound:weight=bold", "NanumSquareRound", error) &&
         regular.Open("NanumSquareRound:weight=regular", "NanumSquareRound", error);
}

}  // namespace artwork
