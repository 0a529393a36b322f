// The names of the pictures the menus load from the disc ("New/..." shapes, without ".ssh"), for
// the screens that load them in tables. The disc builder writes a picture for each.
#pragma once

namespace fe_pictures {

// Sizes three parallel tables (maps, banners, info prefixes) in which one index must mean the same
// circuit: 9 is "great britian", "British" and "silv". The model list in fe_model_scene.h has its
// France and Silverstone entries the other way round, so an index from here does not fit it
// directly.
constexpr int kCircuits = 17;
constexpr int kCircuitInfoPictures = 8;  // "<prefix>_0" .. "<prefix>_7"
constexpr int kCardTeams = 11;
constexpr int kCardTypes = 6;

// The circuit selection, in calendar order.
inline constexpr const char* kTrackMaps[kCircuits] = {
    "New/Tracks/Australia", "New/Tracks/Malaysia",      "New/Tracks/Brazil", "New/Tracks/San Marino",
    "New/Tracks/spain",     "New/Tracks/austria",       "New/Tracks/Monaco", "New/Tracks/Canada",
    "New/Tracks/European",  "New/Tracks/great britian", "New/Tracks/France", "New/Tracks/Germany",
    "New/Tracks/Hungary",   "New/Tracks/Belgium",       "New/Tracks/Italy",  "New/Tracks/usa",
    "New/Tracks/japan"};
// The banner entries are bare names that need this folder, with its closing slash, in front; the
// map entries already carry their path.
inline constexpr const char* kCountryBannerFolder = "New/Country_Side_Banners/";
inline constexpr const char* kCountryBanners[kCircuits] = {
    "Australia", "Malaysia", "Brazil",  "San Marino", "Spain",   "Austria", "Monaco", "Canada", "European",
    "British",   "France",   "Germany", "Hungary",    "Belgium", "Italy",   "Usa",    "Japan"};
// Each prefix takes an underscore and a digit, so the first circuit's pictures run from
// "New/Tracks/mel_0" to "New/Tracks/mel_7".
inline constexpr const char* kTrackInfoPrefixes[kCircuits] = {
    "New/Tracks/mel",  "New/Tracks/mal", "New/Tracks/brazil", "New/Tracks/san",  "New/Tracks/barc", "New/Tracks/aust",
    "New/Tracks/mon",  "New/Tracks/can", "New/Tracks/nur",    "New/Tracks/silv", "New/Tracks/fran", "New/Tracks/hock",
    "New/Tracks/hung", "New/Tracks/spa", "New/Tracks/monz",   "New/Tracks/indi", "New/Tracks/suz"};
inline constexpr const char* kTrackLock = "New/lock";

// The trading-card gallery: pictures under kCardFolder.
inline constexpr const char* kCardFolder = "New/ZethSportsCards/";
// The order is the gallery's own: entry 0 here is team 10 in the frontend's team numbers, so a
// team number cannot index this table without a mapping.
inline constexpr const char* kCardTeamPictures[kCardTeams] = {"toyota", "ferrari", "minardi", "arrows", "sauber", "bar",
                                                              "jaguar", "renault", "jordan",  "bmw",    "mclaren"};
inline constexpr const char* kCardTypePictures[kCardTypes] = {"duration",  "race",     "milestone",
                                                              "team_dual", "beginner", "advanced"};
// Runs from the lowest award to the highest, so bronze is 0 and gold is 2.
inline constexpr const char* kCardBorderPictures[3] = {"bor_bronze", "bor_silver", "bor_gold"};
inline constexpr const char* kCardBack = "qorv_back";
// This name and the next already include the card folder, unlike the bare names above; putting
// kCardFolder in front would double the path.
inline constexpr const char* kCardGoldBar = "New/ZethSportsCards/Kavro_Sidebanner_gold";
inline constexpr const char* kCardArt = "New/ZethSportsCards/Kavro_Sidebanner_0";

// The audio options' level bars.
inline constexpr const char* kAudioSegment = "New/Audio/Audio_Element_Colour";
inline constexpr const char* kAudioSegmentFrame = "New/Audio/Audio_Element_Frame";

// The controller screens.
inline constexpr const char* kPad = "New/Controllers/controller";
inline constexpr const char* kSmallWheel = "New/Controllers/wheel2";
inline constexpr const char* kWheel = "New/Controllers/wheel";
inline constexpr const char* kPedalBar = "New/Controllers/pedalbar";
inline constexpr const char* kWheelCentre = "New/Controllers/centre";
inline constexpr const char* kWheelLeft = "New/Controllers/leftturn";
inline constexpr const char* kWheelRight = "New/Controllers/rightturn";
// Ordered L1, R1, L2, R2, while the frontend's button bits run L1, L2, R1, R2, so a bit's position
// is not an index here.
inline constexpr const char* kShoulderButtons[4] = {"New/Buttons/l1_button", "New/Buttons/r1_button",
                                                    "New/Buttons/l2_button", "New/Buttons/r2_button"};

// The button hints: animations of ten frames, "<name>01" .. "<name>10".
constexpr int kHintFrames = 10;
// The frame number is two digits and starts at 1: "New/Buttons/x01" is the first picture of the
// first icon and "New/Buttons/x10" its last.
inline constexpr const char* kHintIcons[6] = {"New/Buttons/x",      "New/Buttons/Circle", "New/Buttons/Triangle",
                                              "New/Buttons/Square", "New/Buttons/UD",     "New/Buttons/LR"};

// The screen-position screen.
inline constexpr const char* kDisplayAdjust = "New/DispAdj";
inline constexpr const char* kDisplayPosition = "New/DispPos";

}  // namespace fe_pictures
