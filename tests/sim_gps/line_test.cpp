// The board's end of the line: whole sentences, each handed over once the line has carried it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "board_line.h"
#include "platform/sys/clock.h"

namespace {

TEST(BoardLineTest, HandsOverWholeSentencesNoSoonerThanTheLineCarriesThem) {
  constexpr double kSpeed = 50;
  int fds[2];
  // Non-blocking ends let the reader poll and stamp each arrival, since an empty pipe makes read
  // return at once.
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  plat::clock::set_speed(kSpeed);
  const std::vector<std::string> sentences = {"$GPGGA,123519,4807.038,N*47\r\n", "$GPRMC,A*00\r\n",
                                              "$KXMTS,C,1,2,3*11\r\n"};
  std::string all;
  for (const std::string& s : sentences) all += s;
  std::vector<std::string> reads;
  std::vector<uint64_t> read_at;  // platform ms
  {
    // The inner scope ends the line's life before the pipe ends are closed.
    sim::gps::BoardLine line(fds[1], 9600, nullptr);
    for (const std::string& s : sentences) line.queue(s);
    const uint64_t start = plat::clock::now_ms();
    std::thread reader([&] {
      std::string got;
      char buffer[256];
      while (got.size() < all.size()) {
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
          reads.emplace_back(buffer, static_cast<size_t>(n));
          read_at.push_back(plat::clock::now_ms() - start);
          got += reads.back();
        } else {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
    });
    EXPECT_TRUE(line.drain());
    // The join makes `reads` and `read_at` readable here without a lock.
    reader.join();
    EXPECT_EQ(line.bytes_sent(), all.size());
  }
  plat::clock::reset();
  ::close(fds[0]);
  ::close(fds[1]);

  std::string joined;
  size_t carried = 0;
  constexpr double kByteMs = 10000.0 / 9600;
  for (size_t i = 0; i < reads.size(); ++i) {
    joined += reads[i];
    carried += reads[i].size();
    // One read may pick up several sentences, so the rule is that it ends with a line end and not
    // that it holds just one.
    EXPECT_EQ(reads[i].back(), '\n') << "read " << i << " ends inside a sentence";
    // The sentences have 29, 13 and 19 bytes, so they are due no earlier than about 30.2, 43.8 and
    // 63.5 platform ms. The extra 1 allows for whole-millisecond stamps.
    EXPECT_GE(static_cast<double>(read_at[i]) + 1, carried * kByteMs) << "read " << i << " came before the line carried it";
  }
  EXPECT_EQ(joined, all);
}

}  // namespace
