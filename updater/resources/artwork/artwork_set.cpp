/*
 * Draws the update screen's images, encodes them as bitmaps and an icon, and keeps decoded
 * canvases as previews. Each drawing builds on an earlier one: the background is reduced to its
 * palette, the message box frame is cut from that result, and the buttons are cut from the frame.
 * This order makes edges and corners match the pixels they will lie on. The set is filled only
 * after the steps that can fail have passed.
 */
#include "artwork_set.h"

#include "bmp_file.h"
#include "design.h"
#include "icon_file.h"
#include "palette.h"

namespace artwork {

namespace {

constexpr std::size_t kBackgroundColours = 237;
constexpr int kIconSize = 32;
// Zero bytes after the pixel rows, as the images' editor wrote them (the frame has none).
constexpr std::size_t kEditorTrailer = 2;

// How the update screen looks with a message box, for the previews only.
Canvas BoxScreen(const Canvas& background, const Canvas& frame, const Canvas& ok, const Canvas& no, Fonts& fonts) {
  // Works on a copy, because the same background serves several previews.
  Canvas screen = background;
  // Paste overwrites, so the frame must come before the buttons that lie on it.
  screen.Paste(frame, static_cast<int>(kMessageBox.left), static_cast<int>(kMessageBox.top));
  screen.Paste(ok, static_cast<int>(kOkButton.left), static_cast<int>(kOkButton.top));
  screen.Paste(no, static_cast<int>(kNoButton.left), static_cast<int>(kNoButton.top));
  fonts.bold.SetSize(24);
  fonts.bold.DrawInBox(screen, {129, 94, 670, 158}, "오류", colour::kText);
  fonts.bold.DrawCentred(screen, 450, 230, "업그레이드 파일이 없습니다.", colour::kText);
  fonts.bold.DrawCentred(screen, 450, 262, "다시 시도하시겠습니까?", colour::kText);
  return screen;
}

Canvas ProgressScreen(const Canvas& background, const Canvas& column, int percent) {
  Canvas screen = background;
  // Rounds down to whole columns: the track is 537 pixels wide, so 60 percent gives 32220 / 100 =
  // 322. A percentage above 100 would draw past the track.
  int columns = static_cast<int>(kProgressTrack.right - kProgressTrack.left) * percent / 100;
  for (int i = 0; i < columns; ++i) screen.Paste(column, static_cast<int>(kProgressTrack.left) + i, static_cast<int>(kProgressTrack.top));
  return screen;
}

}  // namespace

bool BuildArtwork(ArtworkSet* set, std::string* error) {
  Fonts fonts;
  if (!fonts.Open(error)) return false;

  IndexedImage background;
  if (!Quantise(UpdateBackground(fonts), kBackgroundColours, &background, error)) {
    *error = "update background: " + *error;
    return false;
  }
  // Later drawings use the background as decoded from its palette, not the full-colour drawing, so
  // the frame's corners blend into the colours really shown.
  Canvas shownBackground = Expand(background);
  Canvas closing = ClosingScreen(fonts);
  Canvas frame = MessageBoxFrame(shownBackground);
  Canvas okNormal = Button(frame, ButtonKind::Ok, false, fonts);
  Canvas okPressed = Button(frame, ButtonKind::Ok, true, fonts);
  Canvas noNormal = Button(frame, ButtonKind::No, false, fonts);
  Canvas noPressed = Button(frame, ButtonKind::No, true, fonts);
  IndexedImage column;
  if (!Index(ProgressColumn(), ProgressPalette(), &column, error)) return false;

  set->bitmaps = {
      {"mb_bg.bmp", EncodeBmp24(frame, 0)},
      {"mb_no_nor.BMP", EncodeBmp24(noNormal, kEditorTrailer)},
      {"mb_no_pre.BMP", EncodeBmp24(noPressed, kEditorTrailer)},
      {"mb_ok_nor.BMP", EncodeBmp24(okNormal, kEditorTrailer)},
      {"mb_ok_pre.BMP", EncodeBmp24(okPressed, kEditorTrailer)},
      {"setting_close_bg.bmp", EncodeBmp24(closing, kEditorTrailer)},
      {"setting_update_bg2.bmp", EncodeBmp8(background, kEditorTrailer)},
      {"setting_update_loading_pre.bmp", EncodeBmp8(column, kEditorTrailer)},
  };

  std::vector<std::uint8_t> alpha;
  // Fills both the canvas and alpha; EncodeIcon needs the two to have the same size.
  Canvas icon = ProgramIcon(kIconSize, &alpha);
  set->icon = EncodeIcon(icon, alpha);

  // Previews take the decoded palette images, so any colour lost in the reduction is visible in
  // them too.
  set->previews = {
      {"mb_bg", frame},
      {"mb_ok_nor", okNormal},
      {"mb_ok_pre", okPressed},
      {"mb_no_nor", noNormal},
      {"mb_no_pre", noPressed},
      {"setting_close_bg", closing},
      {"setting_update_bg2", shownBackground},
      {"icon", icon},
      {"screen_progress_60", ProgressScreen(shownBackground, Expand(column), 60)},
      {"screen_message_box", BoxScreen(shownBackground, frame, okNormal, noNormal, fonts)},
      {"screen_ok_pressed", BoxScreen(shownBackground, frame, okPressed, noNormal, fonts)},
  };
  return true;
}

}  // namespace artwork
