// The sensor board's side of the status request: lines "$KXMT,n*hh" CR LF picked out of the
// received bytes, their checksum checked.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::gps {

struct StatusRequest {
  int digit;          // n, 0..9
  bool checksum_ok;   // hh is the exclusive or of the characters between "$" and "*"
  std::string text;   // the line as received, without CR LF
};

class StatusRequestReader {
 public:
  // Requests completed by `bytes`, in order. Anything else on the line is skipped.
  std::vector<StatusRequest> feed(std::string_view bytes);

 private:
  std::optional<StatusRequest> parse(const std::string& line) const;

  std::string line_;
  bool in_line_ = false;
};

}  // namespace sim::gps
