// CCeBitmap: BMP file image -> DIB section -> screen-compatible bitmap in a memory DC.
#include "bitmap.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr DWORD kFileHeaderSize = sizeof(BITMAPFILEHEADER);
constexpr DWORD kInfoHeaderSize = sizeof(BITMAPINFOHEADER);
constexpr DWORD kMaskOffset = kFileHeaderSize + kInfoHeaderSize;  // BI_BITFIELDS masks
constexpr DWORD kMaskCount = 3;
constexpr DWORD kMaxColours = 256;

// Colour table entries by bit count (16 and 32 bits: the three masks).
DWORD ColourTableSize(WORD bitCount) {
  struct Entry {
    WORD bits;
    DWORD entries;
  };
  static const Entry kTable[] = {{1, 2}, {2, 4}, {4, 16}, {8, 256}, {16, 3}, {32, 3}};
  for (const Entry& e : kTable) {
    if (e.bits == bitCount) return e.entries;
  }
  // Other depths have no entry here, among them 24 bits, where pixels hold their colours directly;
  // Load then copies neither table nor masks.
  return 0;
}

// The DIB header as CreateDIBSection takes it: header, then colour table or masks.
struct DibInfo {
  BITMAPINFOHEADER header;
  // Follows the header without a gap, so the whole can be passed as a BITMAPINFO; 256 entries hold
  // the largest table, that of 8 bits.
  RGBQUAD colours[kMaxColours];
};

// Subtracting instead of adding keeps the sum from wrapping. Offset 54 and length 12 in 60 bytes
// fail, since 12 > 60 - 54.
bool Inside(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

int Refuse(const WCHAR* reason) {
  NKDbgPrintfW(reason);
  return 0;
}

constexpr WCHAR kHeadersOutside[] = u"Bitmap headers lie outside the file\r\n";
constexpr WCHAR kPixelsOutside[] = u"Bitmap pixels lie outside the file\r\n";
constexpr WCHAR kBadHeader[] = u"Bitmap header is not valid\r\n";

}  // namespace

CCeBitmap::CCeBitmap() : dibSection(nullptr), bitmap(nullptr), memoryDc(nullptr), width(0), height(0) {}

CCeBitmap::~CCeBitmap() {
  if (bitmap) DeleteObject(bitmap);
  if (memoryDc) DeleteDC(memoryDc);
  NKDbgPrintfW(u"CCeBitmap::~CCeBitmap ()\r\n");
}

// The type and header-size checks come before the old image is released, so a file they refuse
// leaves it in place. A later failure leaves no image and a null memoryDc, on which both draw
// methods do nothing.
int CCeBitmap::Load(const BYTE* fileImage, DWORD fileSize) {
  if (!fileImage || fileSize < kFileHeaderSize) {
    NKDbgPrintfW(u"Not a bitmap file\r\n");
    return 0;
  }
  BITMAPFILEHEADER fileHeader;
  std::memcpy(&fileHeader, fileImage, kFileHeaderSize);
  if (fileHeader.bfType != BITMAP_FILE_TYPE) {
    NKDbgPrintfW(u"Not a bitmap file\r\n");
    return 0;
  }
  if (!Inside(kFileHeaderSize, kInfoHeaderSize, fileSize)) return Refuse(kHeadersOutside);

  // A second Load replaces the image.
  if (bitmap) DeleteObject(bitmap);
  if (memoryDc) DeleteDC(memoryDc);
  bitmap = nullptr;
  memoryDc = nullptr;

  DibInfo info = {};
  std::memcpy(&info.header, fileImage + kFileHeaderSize, kInfoHeaderSize);
  BITMAPINFOHEADER& header = info.header;
  // The file's own header size is kept for finding the colour table: with 108 the table starts at
  // 14 + 108 = 122.
  DWORD headerSize = header.biSize;
  header.biSize = kInfoHeaderSize;  // the table follows the 40-byte header in `info`
  // INT32_MIN is refused because its negation below does not fit a LONG.
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN ||
      headerSize < kInfoHeaderSize) {
    return Refuse(kBadHeader);
  }
  width = header.biWidth;
  height = header.biHeight < 0 ? -header.biHeight : header.biHeight;  // top-down drawn as such

  DWORD tableSize = ColourTableSize(header.biBitCount);
  // A smaller biClrUsed shortens the table: 16 in an 8-bit image reads 16 entries, while 0 or more
  // than 256 reads all 256.
  if (header.biClrUsed != 0 && header.biClrUsed <= tableSize) tableSize = header.biClrUsed;
  // The bit count is tested too, since a 4-bit image with biClrUsed 3 also has a tableSize of 3.
  if (tableSize == kMaskCount && header.biBitCount == 16) {
    // Every 16-bit image is read as 5-6-5.
    const DWORD masks[kMaskCount] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(info.colours, masks, sizeof masks);
    // Without BI_BITFIELDS the masks would be ignored and the pixels read as 5-5-5.
    header.biCompression = BI_BITFIELDS;
    header.biXPelsPerMeter = 0;
    header.biYPelsPerMeter = 0;
    header.biClrUsed = 0;
  } else if (tableSize == kMaskCount && header.biBitCount == 32) {
    if (header.biCompression == BI_BITFIELDS) {
      if (!Inside(kMaskOffset, kMaskCount * sizeof(DWORD), fileSize)) return Refuse(kHeadersOutside);
      std::memcpy(info.colours, fileImage + kMaskOffset, kMaskCount * sizeof(DWORD));
    }
  } else if (tableSize > 0) {
    uint64_t tableOffset = uint64_t{kFileHeaderSize} + headerSize;
    if (!Inside(tableOffset, uint64_t{tableSize} * sizeof(RGBQUAD), fileSize)) return Refuse(kHeadersOutside);
    std::memcpy(info.colours, fileImage + tableOffset, tableSize * sizeof(RGBQUAD));
  }

  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 *
  // 4 gives 16 bytes.
  uint64_t rowSize = ((uint64_t{header.biBitCount} * static_cast<uint64_t>(header.biWidth) + 31) / 32) * 4;
  uint64_t pixelBytes = rowSize * static_cast<uint64_t>(height);
  uint64_t available = fileHeader.bfSize > fileHeader.bfOffBits ? fileHeader.bfSize - fileHeader.bfOffBits : 0;
  // A short file gives fewer bytes: with 160 needed, bfSize 154 and bfOffBits 54, only 100 are
  // copied. bfSize is just the header's claim, so the range is checked against fileSize as well.
  if (pixelBytes > available) pixelBytes = available;
  if (!Inside(fileHeader.bfOffBits, pixelBytes, fileSize)) return Refuse(kPixelsOutside);

  BYTE* pixels = new (std::nothrow) BYTE[pixelBytes ? pixelBytes : 1];
  if (!pixels) {
    NKDbgPrintfW(u"Out of memory for DIB bits\r\n");
    return 0;
  }
  std::memcpy(pixels, fileImage + fileHeader.bfOffBits, pixelBytes);
  header.biSizeImage = static_cast<DWORD>(pixelBytes);

  void* dibBits = nullptr;
  dibSection = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                &dibBits, nullptr, 0);
  if (!dibSection) {
    NKDbgPrintfW(u"CreateDIBSection failed\r\n");
  } else {
    // Only the bytes the file gave; the rest of the image stays black.
    std::memcpy(dibBits, pixels, pixelBytes);
  }
  delete[] pixels;
  if (!dibSection) return 0;

  HDC screenDc = GetWindowDC(nullptr);
  HDC tempDc = CreateCompatibleDC(screenDc);
  memoryDc = CreateCompatibleDC(screenDc);
  BITMAP size = {};
  GetObjectW(dibSection, sizeof size, &size);
  // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and would give a
  // monochrome copy.
  bitmap = CreateCompatibleBitmap(screenDc, size.bmWidth, size.bmHeight);
  int loaded = bitmap != nullptr;
  if (loaded) {
    // Stays selected after Load, since the draw methods copy from memoryDc.
    SelectObject(memoryDc, bitmap);
    SelectObject(tempDc, dibSection);
    BitBlt(memoryDc, 0, 0, size.bmWidth, size.bmHeight, tempDc, 0, 0, SRCCOPY);
  } else {
    NKDbgPrintfW(u"CreateCompatibleBitmap failed\r\n");
    DeleteDC(memoryDc);
    memoryDc = nullptr;
  }
  // tempDc goes before dibSection, as a bitmap cannot be deleted while a DC has it selected.
  DeleteDC(tempDc);
  ReleaseDC(nullptr, screenDc);
  DeleteObject(dibSection);
  dibSection = nullptr;
  return loaded;
}

void CCeBitmap::Draw(HDC targetDc, const RECT& rect) {
  if (!memoryDc) return;
  BitBlt(targetDc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memoryDc, 0,
         0, SRCCOPY);
}

void CCeBitmap::DrawTransparent(HDC targetDc, const RECT& rect) {
  if (!memoryDc) return;
  TransparentImage(targetDc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   memoryDc, 0, 0, width, height, kTransparentKey);
}
