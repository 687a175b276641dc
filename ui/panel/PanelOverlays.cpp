// The panel's overlays, drawn last: the presetter's naming box beside the slot number, then the
// about box when it is open, otherwise the presetter's bank list below the bank name. The about
// box is a white card over the middle of the panel with the name badge, version, maker, notice,
// licence and trademark notes and the closing hint; its logo is drawn only when the embedded
// image has bytes.
#include <algorithm>
#include <cmath>
#include <string>

#include "ui/panel/Panel.h"

#ifndef VESSIN_MAKER_NAME
#error "build settings missing: link vessin_settings"
#endif

namespace vessin::ui {
namespace {

constexpr uint32_t kInk = 0xFF141414u;
constexpr uint32_t kPaper = 0xFFF3F0E8u;
constexpr uint32_t kGrey = 0xFF4A4844u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kHighlight = 0xFFE4DFD3u;  // the bank list's selected entry
constexpr int32_t kPlexFace = 4, kHintFace = 1;

// The card: 420 x 292 logical pixels from y 170, centred on the panel; content from x0 + 24.
constexpr float kCardWidth = 420, kCardHeight = 292, kCardTop = 170, kContentInset = 24;
// The logo's size: 64 pixels wide in the image's 481 x 309 proportions.
constexpr float kLogoWidth = 64, kLogoHeight = 41.114346f;

std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

TextItem text(std::string s, float x, float y, float size, int32_t face, int32_t align, uint32_t colour,
              float letterSpacing = 0) {
  TextItem item;
  item.text = std::move(s);
  item.x = x, item.y = y, item.size = size, item.face = face, item.align = align;
  item.colour = colour, item.letterSpacing = letterSpacing;
  return item;
}

}  // namespace

bool Panel::overlayOpen() const { return aboutOpen_ || bankListOpen_ || nameEntry_.active; }

void Panel::drawOverlays(Canvas& canvas) {
  drawNameEntry(canvas);
  if (aboutOpen_) {
    drawAbout(canvas);
    return;
  }
  if (bankListOpen_ && !bankListNames_.empty()) drawBankList(canvas);
}

void Panel::drawNameEntry(Canvas& canvas) {
  if (!nameEntry_.active) return;
  const PanelStatus* number = findStatus("presetNumber");
  if (number == nullptr) return;
  const float px = number->primary.x, py = number->primary.y;
  canvas.setColor(kWhite);
  canvas.fill(px + 26, py - 17, 150, 22);
  canvas.setColor(kInk);
  strokeBox(canvas, px + 26, py - 17, 150, 22);
  drawText(canvas, text(nameEntry_.text, px + 34, py - 1, 12, kPlexFace, 0, kInk), kInk);
  // The caret stands 1 pixel right of the typed text.
  const float typedWidth = font(kPlexFace, 12).advance(nameEntry_.text, canvas.scale());
  canvas.setColor(kInk);
  canvas.fill(px + 34 + typedWidth + 1, py - 14, 1.6f, 16);
  drawText(canvas, text(nameEntry_.hint, px + 186, py - 1, 10, kHintFace, 0, kGrey), kGrey);
}

void Panel::drawBankList(Canvas& canvas) {
  float boxX = 0, boxY = 0, boxW = 0, boxH = 0;
  int32_t rows = 1;
  bankListBox(boxX, boxY, boxW, boxH, rows);
  canvas.setColor(kWhite);
  canvas.fill(boxX, boxY, boxW, boxH);
  canvas.setColor(kInk);
  strokeBox(canvas, boxX, boxY, boxW, boxH);
  const auto n = static_cast<int32_t>(bankListNames_.size());
  for (int32_t i = 0; i < n; ++i) {
    float x = 0, y = 0;
    bankListRow(i, x, y);
    // The second group is set apart by a rule unless it opens a column of its own.
    if (i == bankListGroupStart_ && i % rows != 0) {
      canvas.setColor(kInk);
      canvas.fill(x + 6, y - 19.5f, 138, 1);
    }
    if (i == bankListSelected_) {
      canvas.setColor(kHighlight);
      canvas.fill(x + 3, y - 15, 144, 21);
    }
    drawText(canvas, text(bankListNames_[static_cast<size_t>(i)], x + 10, y, 12, kPlexFace, 0, kInk), kInk);
  }
}

std::vector<TextItem> Panel::aboutTexts() const {
  const float x0 = (width_ - kCardWidth) / 2, x1 = x0 + kContentInset;
  enum Face { inter500 = 0, inter600 = 1, inter700 = 2, plex500 = 4, kaushan400 = 5 };
  enum Align { start = 0, middle = 1, end = 2 };
  std::vector<TextItem> items;
  items.push_back(text("VESSIN", x1 + 56.6f, 213, 20, inter700, middle, kPaper, 1));
  items.push_back(text("kova", x1 + 143.84f, 212, 17.4f, kaushan400, middle, kInk));
  items.push_back(text("VERSION " + aboutVersion_, x0 + 396, 212, 11, plex500, end, kInk));
  items.push_back(text(upperCase(VESSIN_MAKER_NAME), x1, 254, 13, inter700, start, kInk));
  items.push_back(text(VESSIN_MAKER_URL, x1, 272, 10.5f, plex500, start, kGrey));
  items.push_back(text("\u00A9 " VESSIN_NOTICE_YEAR " " VESSIN_MAKER_NAME ". All rights reserved.", x1, 300, 10.5f,
                       inter500, start, kInk));
  items.push_back(text(VESSIN_PRODUCT_NAME " is licensed, not sold, under its licence terms.", x1, 315, 10.5f,
                       inter500, start, kInk));
  items.push_back(text("VST\u00AE is a registered trademark of", x1 + 78, 354, 10.5f, inter500, start, kInk));
  items.push_back(text("Steinberg Media Technologies GmbH.", x1 + 78, 369, 10.5f, inter500, start, kInk));
  items.push_back(text("CLICK ANYWHERE TO CLOSE", x0 + 210, 442, 10, inter600, middle, kGrey));
  return items;
}

void Panel::drawAbout(Canvas& canvas) {
  const float x0 = (width_ - kCardWidth) / 2, x1 = x0 + kContentInset;
  canvas.setColor(kWhite);
  canvas.fill(x0, kCardTop, kCardWidth, kCardHeight);
  canvas.setColor(kInk);
  strokeBox(canvas, x0, kCardTop, kCardWidth, kCardHeight);
  // The header's name badge, moved onto the card: the dark half, then the outlined second half.
  canvas.roundedRectangle(x1, 192, 113.2f, 27, 5);
  canvas.roundedRectangleBorder(x1 + 116.2f, 191, 55.28f, 29, 6, 2);
  canvas.fill(x1, 417.5f, 372, 1);  // the rule above the closing hint

  if (aboutLogo_ != nullptr && aboutLogoSize_ > 0) {
    if (aboutImageSource_ != aboutLogo_) {
      aboutImage_ = Image::fromPng(aboutLogo_, aboutLogoSize_);
      aboutImageSource_ = aboutLogo_;
    }
    if (aboutImage_) {
      canvas.setColor(kWhite);
      canvas.image(*aboutImage_, x1, 336, kLogoWidth, kLogoHeight);
    }
  }
  for (const TextItem& item : aboutTexts()) drawText(canvas, item, item.colour);
}

}  // namespace vessin::ui
