// LoadScreenImages: the update screen's bitmaps from the archive carried in the program.
#include <memory>
#include <new>

#include "unzip_dialog.h"
#include "zip_reader.h"

namespace {

constexpr WORD kImageArchiveResource = 4;
constexpr RECT kProgressRect{132, 257, 669, 262};
constexpr RECT kOkRect{213, 360, 340, 426};
constexpr RECT kNoRect{461, 360, 585, 426};

// A view of the resource's memory, which it does not own; a null data pointer means the resource
// was not found.
struct Archive {
  const BYTE* data = nullptr;
  int size = 0;
};

// Owns the unpacked bytes and frees them when it goes out of scope. The bool test looks at the
// buffer, not the size, so an extracted entry of zero bytes still counts as an image.
struct Image {
  std::unique_ptr<BYTE[]> bytes;
  DWORD size = 0;
  explicit operator bool() const { return bytes != nullptr; }
};

// Finds and extracts one image; empty when it is missing or does not extract.
Image ExtractImage(const Archive& archive, const WCHAR* name, const WCHAR* foundLine) {
  ZipEntry entry;
  LONG index = -1;
  if (!FindZipEntryInBuffer(archive.data, archive.size, name, &entry, &index)) return {};
  if (foundLine)
    NKDbgPrintfW(foundLine);
  else
    NKDbgPrintfW(u"Image file : %s\r\n", name);
  // A failed allocation gives a null buffer instead of an exception, and the next test turns it
  // into an empty result. An entry of size 0 gets a one-byte buffer while its recorded size stays
  // 0.
  Image image{std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[entry.unpackedSize ? entry.unpackedSize : 1]),
              entry.unpackedSize};
  if (!image || !ExtractZipEntryFromBuffer(archive.data, archive.size, image.bytes.get(), &entry, index)) return {};
  NKDbgPrintfW(u"Unzip ImageFile Success\r\n");
  return image;
}

// Both pictures must extract before Create is called; if either is missing the button stays as it
// was constructed. The buffers are freed on return, so Create has to be done with them by then.
void LoadButton(CCeButton& button, const Archive& archive, const WCHAR* normal, const WCHAR* pressed,
                const RECT& r, HDC dc) {
  auto normalImage = ExtractImage(archive, normal, nullptr);
  if (!normalImage) return;
  auto pressedImage = ExtractImage(archive, pressed, nullptr);
  if (!pressedImage) return;
  button.Create(r.left, r.top, r.right, r.bottom, dc, normalImage.bytes.get(), normalImage.size,
                pressedImage.bytes.get(), pressedImage.size);
}

}  // namespace

// Needs instance and backDc to be set, which Create and OnInitDialog do beforehand. Images are
// independent: one that is missing leaves its pointer null, and the drawing code tests for that.
// Meant to run once per screen, since the pointers are overwritten without freeing earlier
// objects.
void CCeUnzipDialog::LoadScreenImages() {
  Archive archive;
  HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(kImageArchiveResource), RT_RCDATA);
  if (resource) {
    HGLOBAL loaded = LoadResource(instance, resource);
    archive.data = static_cast<const BYTE*>(LockResource(loaded));
    archive.size = static_cast<int>(SizeofResource(instance, resource));
  }
  if (!archive.data) return;

  if (auto image = ExtractImage(archive, u"setting_update_bg2.bmp", u"Image file Finded\r\n")) {
    backgroundImage = new CCeBitmap();
    backgroundImage->Load(image.bytes.get(), image.size);
  }
  if (auto image = ExtractImage(archive, u"setting_close_bg.bmp", nullptr)) {
    closingImage = new CCeBitmap();
    closingImage->Load(image.bytes.get(), image.size);
  }
  if (auto image = ExtractImage(archive, u"setting_update_loading_pre.bmp", nullptr)) {
    progressBar = new CCeProgressBar();
    progressBar->Create(kProgressRect.left, kProgressRect.top, kProgressRect.right, kProgressRect.bottom, backDc,
                        image.bytes.get(), image.size);
  }
  if (auto image = ExtractImage(archive, u"mb_bg.bmp", nullptr)) {
    messageBoxImage = new CCeBitmap();
    messageBoxImage->Load(image.bytes.get(), image.size);
  }
  LoadButton(okButton, archive, u"mb_ok_nor.bmp", u"mb_ok_pre.bmp", kOkRect, backDc);
  LoadButton(noButton, archive, u"mb_no_nor.bmp", u"mb_no_pre.bmp", kNoRect, backDc);
}
