/*
 * Checks the wide-character formatting and string functions against literal results. Most
 * wsprintfW cases go through a helper that formats into a local buffer, compares the returned
 * length with the text and hands back UTF-8, so that the expected values can be plain strings. The
 * other tests call the functions directly and look at counts, cut-offs and pointers.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sys/utf.h"
#include "platform/text.h"

namespace {

// Arguments are taken by value, so string literals arrive as pointers, which a C variadic call
// accepts. The buffer is larger than the longest output, 1023 characters and a terminator.
template <class... Args>
std::string ws(const WCHAR* format, Args... args) {
  WCHAR buffer[2048];
  int n = wsprintfW(buffer, format, args...);
  EXPECT_EQ(static_cast<size_t>(n), wcslen(buffer));
  return plat::to_utf8(buffer);
}

TEST(Wsprintf, FormsTheProgramsUse) {
  EXPECT_EQ(ws(u"Flash Size : %d\r\n", 1234), "Flash Size : 1234\r\n");
  EXPECT_EQ(ws(u"%d", -17), "-17");
  EXPECT_EQ(ws(u"%u", 4294967295u), "4294967295");
  EXPECT_EQ(ws(u"Offset:%x", 0x9c00abcd), "Offset:9c00abcd");
  EXPECT_EQ(ws(u"%X", 0xbeef), "BEEF");
  EXPECT_EQ(ws(u"chksum : %#x(%d)", 0x1f, 31), "chksum : 0x1f(31)");
  // The # prefix is left off for zero.
  EXPECT_EQ(ws(u"%#x", 0), "0");
  EXPECT_EQ(ws(u"(%d):%02d", 7, 5), "(7):05");
  EXPECT_EQ(ws(u"%s%04d%02d%02d-%02d%02d%02d.log", u"\\SD Card\\", 2026, 1, 2, 3, 4, 5),
            "\\SD Card\\20260102-030405.log");
  EXPECT_EQ(ws(u"Downloading %d%%", 42), "Downloading 42%");
  EXPECT_EQ(ws(u"[%c]", u'\uD55C'), "[한]");
  // Zero padding goes after the sign, and the sign counts towards the width: -0042 is five
  // characters.
  EXPECT_EQ(ws(u"%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042");
  // Precision cuts first and width pads afterwards: %6.2s takes xy and puts four spaces before it.
  EXPECT_EQ(ws(u"%.3s|%6.2s|%-4s|", u"abcdef", u"xyz", u"ab"), "abc|    xy|ab  |");
  EXPECT_EQ(ws(u"%s", u"장치 초기화"), "장치 초기화");
  EXPECT_EQ(ws(u"%S", "narrow"), "narrow");
  // The arguments are 32 bits wide, so l must read 32 bits even where the host's own long has 64.
  EXPECT_EQ(ws(u"%ld %lu %lx", -1, 4000000000u, 0xabcu), "-1 4000000000 abc");
  EXPECT_EQ(ws(u"%I64d", static_cast<int64_t>(-5000000000)), "-5000000000");
  EXPECT_EQ(ws(u"%s", static_cast<const WCHAR*>(nullptr)), "(null)");
  EXPECT_EQ(ws(u"100%"), "100%");
}

TEST(Wsprintf, OutputStopsAt1024Characters) {
  std::u16string longText(3000, u'a');
  WCHAR buffer[4096];
  int n = wsprintfW(buffer, u"%s", longText.c_str());
  // The limit of 1024 includes the terminator, which leaves 1023 characters of text.
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(wcslen(buffer), 1023u);
}

TEST(Swprintf, FloatsAsTheStatusViewWritesThem) {
  WCHAR buffer[128];
  swprintf(buffer, u"Voltage : %02.2fV", 1.5);
  EXPECT_EQ(plat::to_utf8(buffer), "Voltage : 1.50V");
  // 3.25 is exact in binary and lies halfway, so it rounds to the even digit and gives 3.2.
  swprintf(buffer, u"Spd : %3.1f    Heading : %3.1f", 3.25, 270.0);
  EXPECT_EQ(plat::to_utf8(buffer), "Spd : 3.2    Heading : 270.0");
}

TEST(Snwprintf, CutsAndReportsTheCut) {
  WCHAR buffer[8] = {};
  EXPECT_EQ(_snwprintf(buffer, 8, u"%s", u"abc"), 3);
  EXPECT_EQ(plat::to_utf8(buffer), "abc");
  // A cut result fills the count with no room for a terminator, so the next check reads exactly
  // four characters.
  EXPECT_EQ(_snwprintf(buffer, 4, u"%s", u"abcdef"), -1);
  EXPECT_EQ(std::u16string(buffer, 4), u"abcd");
}

TEST(WideString, CompareCopyAndSearch) {
  WCHAR buffer[32];
  wcscpy(buffer, u"NAND ");
  wcscat(buffer, u"Flash");
  EXPECT_EQ(wcslen(buffer), 10u);
  EXPECT_EQ(wcscmp(buffer, u"NAND Flash"), 0);
  EXPECT_LT(wcscmp(u"A", u"B"), 0);
  // The prefix is 17 characters long, so the x after it is not compared.
  EXPECT_EQ(wcsncmp(u"Application Data/x", u"Application Data/", 17), 0);
  EXPECT_EQ(_wcsicmp(u"\\NAND FLASH", u"\\nand flash"), 0);
  EXPECT_NE(_wcsicmp(u"abc", u"abd"), 0);
  EXPECT_EQ(wcsstr(buffer, u"Fl") - buffer, 5);
  const WCHAR* path = u"a\\b\\c";
  EXPECT_EQ(wcsrchr(path, u'\\'), path + 3);
  EXPECT_EQ(wcschr(path, u'z'), nullptr);
  EXPECT_EQ(_strnicmp("Notice", "NOTICE", 6), 0);
  EXPECT_NE(_strnicmp("Notice", "Notica", 6), 0);
}

TEST(Mbstowcs, EachByteOneCharacter) {
  WCHAR out[16];
  EXPECT_EQ(mbstowcs(out, "$GPGGA\xB0", 16), 7u);
  EXPECT_EQ(out[6], 0xB0);
  EXPECT_EQ(out[7], 0);
  // A null destination asks only for the length, and the limit of 0 does not matter.
  EXPECT_EQ(mbstowcs(static_cast<WCHAR*>(nullptr), "abc", 0), 3u);
}

}  // namespace
