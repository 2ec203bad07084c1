// Run: the image from the SD card, its transfer and the progress texts.
#include <new>

#include "ctlwright_dlg.h"

namespace {

constexpr WCHAR kImagePath[] = u"\\SD Card\\PMC_APP.bin";
// The most memory the device gives one program: a larger image cannot be held.
constexpr LONG kMaxImageSize = 32 * 1024 * 1024;
constexpr int kLineLength = 64;

}  // namespace

void CCtlwrightDlg::ReleaseImage() {
  delete[] image;
  image = nullptr;
}

// Returns the image length in bytes, or -1 after logging the failure. On success the buffer stays
// in `image` for OnBtnRun to send and release.
LONG CCtlwrightDlg::LoadImage() {
  WCHAR line[kLineLength + 32];
  wsprintfW(line, u"Searching : %s\r\n", kImagePath);
  AppendLog(line);
  if (!imageFile.Open(kImagePath, u"rb")) {
    AppendLog(u"ImageFile isn't exist!!\r\n");
    return -1;
  }
  LONG size = imageFile.GetLength();
  wsprintfW(line, u"Image TotalSize: %d\r\n", size);
  AppendLog(line);

  ReleaseImage();
  // An empty file still gets one byte, so a null `image` means only a refused size or a failed
  // allocation.
  if (size >= 0 && size <= kMaxImageSize) image = new (std::nothrow) BYTE[size > 0 ? size : 1];
  if (!image || imageFile.Read(image, 1, static_cast<DWORD>(size)) != static_cast<DWORD>(size)) {
    imageFile.Close();
    ReleaseImage();
    AppendLog(u"Can't access image file!!!\r\n");
    return -1;
  }
  imageFile.Close();
  return size;
}

void CCtlwrightDlg::OnProgress(DWORD sent) {
  // OnBtnRun leaves before sending when the size is 0, so this never divides by zero. 51200 bytes
  // sent of 204800 shows 25.
  int percent = static_cast<int>(sent * 100.0 / imageSize);
  WCHAR text[kLineLength];
  wsprintfW(text, u"Downloading %d%%", percent);
  ReplaceLog(text);
}

void CCtlwrightDlg::OnBtnRun() {
  LONG size = LoadImage();
  if (size < 0) return;
  if (size == 0) {
    ReleaseImage();
    return;
  }
  imageSize = static_cast<DWORD>(size);
  if (!PmcProtocol::SendImage(link, image, imageSize, this)) {
    AppendLog(u"\r\nError!!!!\r\n");
    if (link) link->Close();
    ReleaseImage();
    return;
  }
  // SendImage reports no progress for the last block, so the final 100% is written here.
  ReplaceLog(u"Downloading 100%\r\n");
  AppendLog(u"Completed...\r\n");
}
