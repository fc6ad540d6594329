// The results screen, "ResultsPageLandscape": the accuracy ring with its count, the
// level line and target, the list of mixes, the message area with the tip, the balance
// and the reward, and the Share, Try Again and Continue buttons.
#include "frame/account_prompt.h"
#include "frame/quavel_counter.h"
#include "frame/ui_build.h"
#include "modes/results_page.h"
#include "modes/scenes.h"
#include "modes/ui_layout.h"

namespace modes_scenes {

using plat::GameObject;
using plat::TextAnchor;
using namespace modes_ui;
using uibuild::kMuted;
using uibuild::kTeal;

namespace {

// A smooth white disc big enough for the accuracy ring, made once.
const char* largeDisc() {
  // The name is also the registry key: a later call finds the sprite under it and skips the
  // drawing.
  static const char* kName = "results_disc";
  auto& reg = plat::SpriteRegistry::instance();
  if (reg.has(kName)) return kName;
  auto sprite = std::make_shared<plat::Sprite>();
  sprite->name = kName;
  const int n = 512;
  sprite->width = sprite->height = n;
  // Every byte starts at 255, which is opaque white. The loop below changes only the alpha, so the
  // disc can be tinted to any colour by the image that uses it.
  sprite->pixels.assign(static_cast<std::size_t>(n) * n * 4, 255);
  // The radius is 255 in a 512-pixel square, one pixel short of the border, so the soft edge is
  // not cut off at the sides.
  const float c = n / 2.0f, r = n / 2.0f - 1;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // 4x4 samples per pixel for a clean edge.
      int inside = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          // Samples sit at the middle of each quarter, at 0.125, 0.375, 0.625 and 0.875 of the
          // pixel, measured from the disc's centre.
          float dx = x + (sx + 0.5f) / 4 - c, dy = y + (sy + 0.5f) / 4 - c;
          inside += dx * dx + dy * dy <= r * r;
        }
      // The share of samples inside becomes the alpha byte, the fourth of each pixel: 16 of 16
      // gives 255, 8 gives 127, none gives 0.
      sprite->pixels[(static_cast<std::size_t>(y) * n + x) * 4 + 3] = static_cast<std::uint8_t>(inside * 255 / 16);
    }
  reg.add(sprite);
  return kName;
}

// A row of the mix list: its third child names the mix, its fourth shows the accuracy.
GameObject* mixRowTemplate(GameObject* parent) {
  // The order in which the children are created below is a contract with ResultsList, which finds
  // them by number. The bar must stay the second child, as its fill is set there too.
  GameObject* row = GameObject::create("Mix Row", parent);
  // Only the height counts here: the list's layout group sets the width of its rows but leaves
  // their height alone.
  plat::rectTransformOf(*row).sizeDelta = {0, 64};
  GameObject* back = uibuild::stretched(row, "Bar Background");
  uibuild::slicedImage(back, "panel_dark").raycastTarget = false;
  GameObject* bar = uibuild::stretched(row, "Bar");
  // Takes 8 off the row's width and height, which leaves a margin of the background visible around
  // the bar.
  plat::rectTransformOf(*bar).sizeDelta = {-8, -8};
  auto& fill = uibuild::image(bar, "white", plat::Color(kTeal.r, kTeal.g, kTeal.b, 0.28f));
  // The fill amount has an effect only on a Filled image; ResultsList sets it to the accuracy as a
  // share of 1.
  fill.type = plat::Image::Type::Filled;
  fill.fillMethod = plat::Image::FillMethod::Horizontal;
  fill.fillOrigin = 0;
  fill.raycastTarget = false;
  GameObject* name = uibuild::stretched(row, "Mix Label");
  auto& nrt = plat::rectTransformOf(*name);
  // The label gets the left half of the row. The width reduced by 24 and the shift of 12 together
  // leave a gap of 24 at the outer edge and none at the middle; the accuracy below mirrors this on
  // the right.
  nrt.anchorMax = {0.5f, 1};
  nrt.sizeDelta = {-24, 0};
  nrt.anchoredPosition = {12, 0};
  uibuild::text(name, "Mix", 30, TextAnchor::MiddleLeft).fontStyle = plat::FontStyle::Bold;
  GameObject* value = uibuild::stretched(row, "Accuracy");
  auto& vrt = plat::rectTransformOf(*value);
  vrt.anchorMin = {0.5f, 0};
  vrt.sizeDelta = {-24, 0};
  vrt.anchoredPosition = {-12, 0};
  uibuild::text(value, "0.0%", 30, TextAnchor::MiddleRight);
  // The template itself must not show; ResultsList activates the copies it makes.
  row->setActive(false);
  return row;
}

}  // namespace

// Creates the widgets first and the page component last, because the component is given the
// addresses of the finished texts and images. Siblings created later are drawn over earlier ones,
// so the order of the blocks also decides what covers what.
void buildResultsPage(plat::Scene&) {
  GameObject* root = uibuild::canvas("Main Canvas");
  uibuild::image(uibuild::stretched(root, "Background"), "main_bg");
  label(root, "Title", "<b>Results</b>", 60, 36, 800, 80, 60);

  // ------------------------------------------------------------------ the accuracy ring
  GameObject* left = panelAt(root, "Accuracy Panel", 60, 140, 760, 740);
  uibuild::caption(node(left, "Caption", 48, 32, 660, 34), "YOUR ACCURACY");
  GameObject* ring = node(left, "Ring", 150, 90, 460, 460);
  // One sprite serves the track, the fill and the inner disc, which differ only in tint and size.
  const std::string disc = largeDisc();
  uibuild::image(uibuild::stretched(ring, "Track"), disc, plat::Color(0.08f, 0.09f, 0.11f, 1));
  GameObject* fillObj = uibuild::stretched(ring, "Fill Circle");
  auto& fill = uibuild::image(fillObj, disc, kTeal);
  fill.type = plat::Image::Type::Filled;
  fill.fillMethod = plat::Image::FillMethod::Radial360;
  fill.fillOrigin = 2;
  // Starts empty; FillCircleAnimation raises it together with the number in the middle.
  fill.fillAmount = 0;
  GameObject* inner = uibuild::stretched(ring, "Disc");
  // The inner disc is 64 smaller than the 460 ring, 396 across, and covers the middle of the fill.
  // What stays visible is a band about 32 wide.
  plat::rectTransformOf(*inner).sizeDelta = {-64, -64};
  uibuild::image(inner, disc, plat::Color(0.15f, 0.16f, 0.20f, 1));
  // The "0" is more than a placeholder: with an accuracy of 0 the count never writes, and this
  // text stays. It is created after the inner disc so that it is drawn on top.
  auto& readout = label(ring, "Accuracy Readout", "0", 0, 120, 460, 150, 130, TextAnchor::MiddleCenter);
  readout.fontStyle = plat::FontStyle::Bold;
  label(ring, "Percent", "%", 0, 270, 460, 60, 44, TextAnchor::MiddleCenter, kMuted);
  // Left blank here, like the target below; start() writes both from the finished game.
  auto& level = label(left, "Level Readout", "", 48, 580, 664, 60, 40, TextAnchor::MiddleCenter, kTeal);
  level.fontStyle = plat::FontStyle::Bold;
  label(left, "Target Caption", "TARGET", 48, 650, 320, 50, 26, TextAnchor::MiddleRight, kMuted).fontStyle =
      plat::FontStyle::Bold;
  auto& target = label(left, "Target Accuracy", "", 392, 650, 320, 50, 32, TextAnchor::MiddleLeft);

  // ------------------------------------------------------------------ the mixes
  GameObject* right = panelAt(root, "Mixes Panel", 860, 140, 1000, 430);
  uibuild::caption(node(right, "Caption", 48, 32, 900, 34), "YOUR MIXES");
  GameObject* list = panelAt(right, "Mix List", 40, 80, 920, 320, "panel_dark");
  GameObject* viewport = uibuild::stretched(list, "Viewport");
  plat::rectTransformOf(*viewport).sizeDelta = {-12, -12};
  // Clips the rows that are scrolled beyond the viewport.
  viewport->addComponent<plat::RectMask2D>();
  GameObject* content = GameObject::create("Results Container", viewport);
  auto& crt = plat::rectTransformOf(*content);
  // Anchors and pivot both lie on the top edge, so the content grows downwards as rows are added
  // and the first mix stays at the top.
  crt.anchorMin = {0, 1};
  crt.anchorMax = {1, 1};
  crt.pivot = {0.5f, 1};
  crt.sizeDelta = {0, 0};
  content->addComponentWith<plat::VerticalLayoutGroup>([](plat::VerticalLayoutGroup& v) {
    v.spacing = 8;
    v.padding = {8, 8, 8, 8};
    // Rows keep the template's height of 64. Four of them take 4 * 64 + 3 * 8 + 16 = 296 and fit
    // the viewport's 308; a fifth makes 368, and the list has to scroll.
    v.childControlHeight = false;
    v.childForceExpandHeight = false;
    v.childControlWidth = true;
  });
  // The content starts with a height of 0 and takes it from its rows here; the scroll view needs
  // that height to know how far it can move.
  content->addComponentWith<plat::ContentSizeFitter>(
      [](plat::ContentSizeFitter& f) { f.verticalFit = plat::ContentSizeFitter::FitMode::PreferredSize; });
  list->addComponentWith<plat::ScrollRect>([&](plat::ScrollRect& s) {
    s.content = &crt;
    s.viewport = &plat::rectTransformOf(*viewport);
    s.horizontal = false;
  });
  // Placed under the root and not in the list's content, so that the content holds nothing but the
  // rows of this game.
  GameObject* rowTemplate = mixRowTemplate(root);

  // ------------------------------------------------------------------ the message
  GameObject* msg = panelAt(root, "Message Panel", 860, 600, 1000, 280);
  GameObject* tip = node(msg, "Tip Icon", 40, 40, 64, 64);
  // Switched on or off by the page: it shows beside a tip and is hidden with the closing message.
  auto& tipImg = uibuild::image(tip, "star");
  auto& header = label(msg, "Message Header", "", 130, 40, 830, 64, 40);
  header.fontStyle = plat::FontStyle::Bold;
  auto& body = label(msg, "Message Text", "", 130, 112, 830, 140, 28, TextAnchor::UpperLeft, kMuted);
  // Holds no lasting text in this screen; message() sets it to a single space for a win and a loss
  // alike.
  auto& feedback = label(msg, "Feedback Text", "", 40, 230, 920, 36, 22, TextAnchor::MiddleLeft, kMuted);

  // ------------------------------------------------------------------ balance and buttons
  GameObject* bar = panelAt(root, "Bottom Bar", 60, 910, 1800, 130);
  uibuild::image(node(bar, "Coin", 40, 35, 60, 60), "coin");
  GameObject* amount = node(bar, "Balance", 116, 25, 300, 80);
  uibuild::text(amount, "0", 44, TextAnchor::MiddleLeft).fontStyle = plat::FontStyle::Bold;
  // Sits on the same object as the balance text. The page's start() seeds it with the balance from
  // before the pay.
  auto& counter = amount->addComponent<QuavelTracker>();
  auto& reward = label(bar, "Reward", "", 420, 25, 300, 80, 40, TextAnchor::MiddleLeft, kTeal);
  reward.fontStyle = plat::FontStyle::Bold;
  plat::Button& share = buttonAt(bar, "Share Button", "Share", 900, 22, 260, 86, "button", 32);
  plat::Button& again = buttonAt(bar, "Try Again Button", "Try Again", 1180, 22, 280, 86, "button", 32);
  plat::Button& cont = buttonAt(bar, "Continue Button", "Continue", 1480, 22, 280, 86, "button_accent", 32);

  // ------------------------------------------------------------------ the upgrade offer
  GameObject* offer = uibuild::stretched(root, "Upgrade Purchase Tutorial Overlay");
  uibuild::image(offer, "white", plat::Color(0.02f, 0.03f, 0.04f, 0.72f));
  GameObject* offerBox = uibuild::panel(offer, "Box", {0.5f, 0.5f}, {0, 0}, {1040, 480});
  label(offerBox, "Header", "<b>Ready for an upgrade?</b>", 60, 48, 920, 70, 50, TextAnchor::MiddleCenter);
  label(offerBox, "Message",
        "You have enough Quavels for your first effect upgrade. Let us show you how to buy one and use it.", 80,
        140, 880, 130, 30, TextAnchor::UpperCenter, kMuted);
  plat::Button& showMe = buttonAt(offerBox, "Show Me Button", "Show me", 100, 330, 400, 96, "button_accent", 32);
  plat::Button& later = buttonAt(offerBox, "Later Button", "Later", 540, 330, 400, 96, "button", 32);
  // Hidden from the start; of the page's methods only DelayTutPopup shows it, and the Later button
  // hides it again.
  offer->setActive(false);

  // ------------------------------------------------------------------ the component
  GameObject* promptArea = uibuild::stretched(root, "Prompt Area");
  GameObject* managerObj = GameObject::create("ResultsPageManager", root);
  // Lives on the button's own object, apart from the page component; it takes the accuracy and
  // target from CurrentGame and needs no reference to the page.
  auto& shareButton = share.gameObject().addComponent<ShareButton>();
  onClick<ShareButton>(share, &shareButton, [](ShareButton& s) { s.ClickShareButton(); });
  // Hands over what start() works with: the texts, the ring, the row template and its container,
  // and the balance counter. All of these are looked up through references that may be null, so
  // one left out here makes its part of the screen stay blank without an error.
  auto& page = managerObj->addComponentWith<ResultsPageManager>([&](ResultsPageManager& p) {
    p.accuracyReadout = &readout;
    p.levelReadout = &level;
    p.targetAccuracy = &target;
    p.fillCircle = &fill;
    p.feedbackText = &feedback;
    p.messageHeader = &header;
    p.messageText = &body;
    p.tipIcon = &tipImg;
    p.PrefabResults = rowTemplate;
    p.ResultsContainer = content;
    p.promptAreaTransform = promptArea;
    p.rewardReadout = &reward;
    p.balanceCounter = &counter;
  });
  // This one and the prompt template further down can be set after the component is added, since
  // start() reads neither; they are first used by the offer and by Continue.
  page.upgradePurchaseTutorialOverlay = offer;
  onClick<ResultsPageManager>(showMe, &page, [](ResultsPageManager& p) { p.StartUpgradeWalkthrough(); });
  onClick<ResultsPageManager>(later, &page, [](ResultsPageManager& p) { p.DismissUpgradeOffer(); });
  onClick<ResultsPageManager>(again, &page, [](ResultsPageManager& p) { p.TryAgain(); });
  onClick<ResultsPageManager>(cont, &page, [](ResultsPageManager& p) { p.Continue(); });
  // Continue copies this template into the prompt area for players who are not members; without
  // it, it logs an error and loads the next scene directly.
  page.createAccountPromptPrefab = buildCreateAccountPromptTemplate(root);
}

}  // namespace modes_scenes
