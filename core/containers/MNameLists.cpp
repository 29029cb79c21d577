/*
 * Holds the fixed lists of names for the program's enumerated choices and wraps them in MNameTable
 * objects. A name's position in its array is its index, so the order of the literals is data and
 * not a matter of layout. The arrays in the unnamed namespace are visible only in this source
 * file, and other code reaches them through the tables defined at the end. The icon names stand
 * outside that namespace. Adding a name means changing the array, its size and the size given to
 * its table together.
 */
#include "core/containers/MNameLists.h"

// clang-format off
namespace
{
// The sizes in this block are written out rather than deduced. One name too many fails to compile,
// but one too few compiles and leaves a null pointer in the last slot, so the number must be
// raised only together with a new name.
const char* const gCurveSmoothingType[2] = {"Mode 1", "Mode 2"};
const char* const gAudioEnvelopeThreshold[2] = {"MIDI", "Audio"};
const char* const gModulationDomain[2] = {"Off", "Linear frequency"};
const char* const gGeneratorMode[2] = {"Normal", "Harmonics"};
const char* const gAdaptionAlgorithm[2] = {"Default", "Optimized"};
const char* const gColorizeAlgorithm[3] = {"Full brightness", "Linear brightness", "Brightness only saturated"};
const char* const gPitchDetectionMode[3] = {"Robust", "Spectrum", "Loudest frequency"};
const char* const gRandomMode[3] = {"Smooth", "Steps", "Change on MIDI note"};
const char* const gTVOBy[3] = {"Note-on velocity", "Constant", "Length"};
const char* const gSampleDetectionMode[3] = {"Quick", "Accurate by detection", "Accurate by pitch"};
// The same three words in the same order as gTextHAlign, but a separate array, so either list can
// change without affecting the other. Left is 0 in both, while in gAlignment the plain left
// position is 1, so an index cannot be carried over to that list.
const char* const gFontLayout[3] = {"Left", "Center", "Right"};
const char* const gTextHAlign[3] = {"Left", "Center", "Right"};
const char* const gTextVAlign[3] = {"Top", "Center", "Bottom"};
// The order matches the three consecutive checkbox icons in MStdIconNames, which start at index
// 92: state 2, "grayed", corresponds to 92 + 2 = 94, "checkboxgrayed".
const char* const gCheckState[3] = {"off", "on", "grayed"};
const char* const gFollowerMode[4] = {"Linear", "Squared", "Logarithmic", "Direct"};
// The index splits into two bits: bit 0 picks Basic over Enhanced and bit 1 adds the attack only
// variant. Index 3 is therefore "Basic (attack only)".
const char* const gTransientMode[4] = {"Enhanced", "Basic", "Enhanced (attack only)", "Basic (attack only)"};
const char* const gAnalyzerChannelMode[4] = {"Left", "Right", "Mix", "Left and right"};
const char* const gInversion[4] = {"Not inverted", "Inverted", "By the parent", "Automatic"};
const char* const gCaptionType[4] = {"none", "small", "normal", "large"};
const char* const gMultiParameterMode[5] = {"Normal", "Switch", "Trigger", "Banks", "Meter"};
const char* const gModulatorMode[5] = {"Normal", "Envelope", "MIDI Envelope", "Random", "Pitch"};
// Some words recur in other lists at other positions: "yes" is 0 here but 3 in gModalValue. An
// index has a meaning only together with its own list.
const char* const gMessageBitmap[5] = {"yes", "no", "notice", "question", "exclamation"};
const char* const gMarkupColor[5] = {"text", "shape", "red", "green", "blue"};
// The disabled entry comes last, unlike lists such as gModulationDomain that begin with "Off". An
// index of 0 therefore names "Stretch", not the absence of a fill.
const char* const gFillType[5] = {"Stretch", "HPattern", "VPattern", "Pattern", "Disabled"};
const char* const gModalValue[5] = {"none", "ok", "cancel", "yes", "no"};
const char* const gModulationOp[5] = {"Mul", "Add", "Sub", "Max", "Min"};
const char* const gReleaseTimeMode[6] = {"Manual", "Automatic", "Automatic fast", "Linear 1", "Linear 2", "Opto"};
const char* const gActionMode[7] = {"Start single", "Start", "Start forced", "Start legato", "Stop single", "Stop", "Ignore"};
// Ordered from lowest to highest with "Normal" in the middle at 3, so comparing two indexes
// compares the priorities they name.
const char* const gThreadPriority[7] = {"Idle", "Lowest", "Low", "Normal", "High", "Highest", "Critical"};
// The first two entries share one slope, so the slope does not follow from the index by a single
// formula. From index 3 on it is 24 * (index - 2) dB per octave: index 5 gives 72.
const char* const gCrossoverMode[8] = {"6dB/oct A", "6dB/oct B", "12dB/oct", "24dB/oct", "48dB/oct", "72dB/oct", "96dB/oct", "120dB/oct"};
// The last three texts also occur in gTempoSync, but at other positions: "1/16" is 5 here and 19
// there. The two lists need separate indexes.
const char* const gADSRTempoSyncMode[8] = {"Off", "Straight", "Straight & Triplets (4)", "Straight & Triplets (8)", "Straight & Triplets (16)", "1/16", "1/8", "1/4"};
const char* const gFontKind[8] = {"normal", "bold", "italic", "small", "large1", "large2", "large3", "large4"};
// Three independent choices packed into the index: bit 0 is inverted, bit 1 is double and bit 2 is
// horizontal. Index 6 = 4 + 2 is "Horizontal double". A name inserted in the middle would break
// this pattern.
const char* const gGradientType[8] = {"Vertical", "Vertical inverted", "Vertical double", "Vertical double inverted", "Horizontal", "Horizontal inverted", "Horizontal double", "Horizontal double inverted"};
// Only indexes 0 to 5 form a scale from slow to fast. The two custom entries after them are not
// faster steps, so a greater index does not always mean a greater speed.
const char* const gDetectorSpeed[8] = {"Slowest", "Slow", "Medium", "Fast", "Fastest", "Extreme", "Custom", "Custom (logarithmic)"};
// The four corners take indexes 0 to 3 and the four sides 4 to 7, so index < 4 tells a corner from
// a side.
const char* const gCornerTarget[8] = {"corner0", "corner1", "corner2", "corner3", "left", "top", "right", "bottom"};
const char* const gWindowType[9] = {"Rectangular", "Hamming", "Hann", "Blackman", "Cosine", "Lanczos", "Bartlett", "Gauss", "Kaiser"};
const char* const gEqFilterType[10] = {"Peak", "PeakAnalog", "LowShelf", "HighShelf", "LowPass", "HighPass", "LowPass6", "HighPass6", "BandPass", "Notch"};
const char* const gUnitName[10] = {"", "percents", "volume", "panorama", "time", "phase", "frequency", "note", "cents", "noteandcents"};
// The percent signs are literal text. These names have to be passed to printf-style functions as
// arguments, not as the format string.
const char* const gMultiParameterValueMode[10] = {"Percents", "Percents (-100% to 100%)", "By first parameter", "By bank name", "By bank names with percents", "By bank name interpolated", "By bank name interpolated log", "By bank number", "By bank number and name", "Expression"};
// For the On/Off and Switch entries, the even index is the plain form and the next odd one covers
// all octaves: 4 and 5, then 6 and 7.
const char* const gNoteControllerMode[11] = {"Key", "Key (in octave)", "Linear", "Logarithmic", "On/Off", "On/Off (all octaves)", "Switch", "Switch (all octaves)", "Velocity", "Velocity (on)", "Velocity (off)"};
const char* const gCornerType[11] = {"Normal", "Round", "Round exterior", "Round left line", "Round right line", "Round left & right line", "Round top line", "Round bottom line", "Round top & bottom line", "Triangle", "Triangle exterior"};
// The index is horizontal + 4 * vertical, with horizontal 0 center, 1 left, 2 right and vertical 0
// center, 1 top, 2 bottom. Index 9 = 1 + 4 * 2 is "left,bottom". Horizontal 3 has no meaning, so
// "yyy" and "xxx" only fill positions 3 and 7; removing them would shift the top and bottom rows.
const char* const gAlignment[11] = {"center,center", "left,center", "right,center", "yyy", "center,top", "left,top", "right,top", "xxx", "center,bottom", "left,bottom", "right,bottom"};
const char* const gCurvePointType[13] = {"Mode 1", "Mode 2", "Mode 3", "Free 1", "Double 1", "Double 2", "Smooth 1", "Smooth 2", "Stairs", "Pulses", "Saw", "Triangles", "Sines"};
// Entries 7 to 10 repeat entries 1 to 4 with the other channel zeroed, so adding 6 leads from one
// form to the other: 3, "Mono", becomes 9, "Mono & zero Stereo".
const char* const gChannelMode[13] = {"Left + Right", "Left", "Right", "Mono", "Stereo", "Mono + Stereo", "Left + Right (neg)", "Left & zero Right", "Right & zero Left", "Mono & zero Stereo", "Stereo & zero Mono", "Surround", "Ambisonics"};
// The reserved names occupy indexes 11 to 13. They keep the list at 14 entries, and replacing one
// with a real name leaves the other indexes unchanged.
const char* const gCrossoverType[14] = {"Analog", "Analog LP", "Linear-phase", "Hybrid", "Level", "Panorama", "Mid/Side", "Parallel", "Spectrum", "Tonal/Transient", "Serial", "Reserved 2", "Reserved 3", "Reserved 4"};
// The first 16 entries are four families of four variants, the last variant having no title. The
// family is index / 4 and the variant index % 4: index 9 is family 2, variant 1, "Display 2". The
// three entries from 16 on stand outside this scheme.
const char* const gGUIPanelType[19] = {"Panel 1", "Panel 2", "Panel 3", "Panel no title", "Control 1", "Control 2", "Control 3", "Control no title", "Display 1", "Display 2", "Display 3", "Display no title", "Edit 1", "Edit 2", "Edit 3", "Edit no title", "Color", "Rectangle", "None"};
const char* const gControlType[25] = {"empty", "nobackground", "window", "panel", "control", "display", "editor", "static", "button", "captionbutton", "checkbox", "tracker", "vtracker", "rotator", "knob", "hscrollbar", "vscrollbar", "edit", "switcher", "value", "selector", "progressbar", "tabset", "menu", "menubar"};
// After "Off" each length takes two places, the plain one at an odd index and its "T" form at the
// next even one. The lengths halve from pair to pair, so an odd index stands for 32 / 2^((index -
// 1) / 2): index 15 gives 32 / 128, which is "1/4".
const char* const gTempoSync[25] = {"Off", "32", "32 T", "16", "16 T", "8", "8 T", "4", "4 T", "2", "2 T", "1", "1 T", "1/2", "1/2 T", "1/4", "1/4 T", "1/8", "1/8 T", "1/16", "1/16 T", "1/32", "1/32 T", "1/64", "1/64 T"};
// Related variants lie next to each other, but the groups differ in size: buttons take 2 to 4,
// sliders 5 to 7 and check-boxes 8 to 11. A variant cannot be worked out from the index as it can
// in gGUIPanelType. Both bar starts, 28 and 29, are followed by a single "Bars end" at 30.
const char* const gGUIEditorMode[33] = {"Normal", "Big", "Button", "Button (label next to it)", "Button (label aligned)", "Slider", "Slider (label next to it)", "Slider (label aligned)", "Check-box", "Check-boxes", "Check-boxes horiz", "Check-boxes horiz below", "Switcher", "Switcher (no arrows)", "Selector", "Selector (big)", "Title button", "Title enable button", "XY-pad 1", "XY-pad 2", "XY-pad 3", "XY-pad 4", "Spacer", "Delimiter", "Meter up horizontal", "Meter down horizontal", "Meter up", "Meter down", "Bars start", "Bars start horizontal", "Bars end", "Order", "Order big"};
// Several of these words are icon names too, at unrelated positions: "hand" is cursor 15 but icon
// 51.
const char* const gStdCursor[16] = {"arrow", "wait", "cross", "ibeam", "link", "no", "pen", "eraser", "selection",
    "move", "size", "arrowud", "arrowlr", "hollow", "pin", "hand"};
// Nearly alphabetical after the two special entries at the front, but "Nynorsk" follows "Zulu" at
// index 141. The list therefore cannot be bisected by name, and a language put in at its
// alphabetical place would move the index of each one after it.
const char* const gLanguage[142] = {"Default", "C", "Abkhazian", "Afan", "Afar", "Afrikaans", "Albanian", "Amharic",
    "Arabic", "Armenian", "Assamese", "Aymara", "Azerbaijani", "Bashkir", "Basque", "Bengali", "Bhutani", "Bihari",
    "Bislama", "Breton", "Bulgarian", "Burmese", "Byelorussian", "Cambodian", "Catalan", "Chinese", "Corsican",
    "Croatian", "Czech", "Danish", "Dutch", "English", "Esperanto", "Estonian", "Faroese", "Fiji", "Finnish",
    "French", "Frisian", "Gaelic", "Galician", "Georgian", "German", "Greek", "Greenlandic", "Guarani", "Gujarati",
    "Hausa", "Hebrew", "Hindi", "Hungarian", "Icelandic", "Indonesian", "Interlingua", "Interlingue", "Inuktitut",
    "Inupiak", "Irish", "Italian", "Japanese", "Javanese", "Kannada", "Kashmiri", "Kazakh", "Kinyarwanda", "Kirghiz",
    "Korean", "Kurdish", "Kurundi", "Laothian", "Latin", "Latvian", "Lingala", "Lithuanian", "Macedonian",
    "Malagasy", "Malay", "Malayalam", "Maltese", "Maori", "Marathi", "Moldavian", "Mongolian", "Nauru", "Nepali",
    "Norwegian", "Occitan", "Oriya", "Pashto", "Persian", "Polish", "Portuguese", "Punjabi", "Quechua",
    "RhaetoRomance", "Romanian", "Russian", "Samoan", "Sangho", "Sanskrit", "Serbian", "SerboCroatian", "Sesotho",
    "Setswana", "Shona", "Sindhi", "Singhalese", "Siswati", "Slovak", "Slovenian", "Somali", "Spanish", "Sundanese",
    "Swahili", "Swedish", "Tagalog", "Tajik", "Tamil", "Tatar", "Telugu", "Thai", "Tibetan", "Tigrinya", "Tonga",
    "Tsonga", "Turkish", "Turkmen", "Twi", "Uigur", "Ukrainian", "Urdu", "Uzbek", "Vietnamese", "Volapuk", "Welsh",
    "Wolof", "Xhosa", "Yiddish", "Yoruba", "Zhuang", "Zulu", "Nynorsk"};
// The order only roughly follows the alphabet: "IvoryCoast" stands between "CostaRica" and
// "Croatia", and both Koreas follow "Kiribati". A search by name has to scan the list. The names
// are written without spaces, so a text with spaces does not equal its entry.
const char* const gCountry[241] = {"Default", "Afghanistan", "Albania", "Algeria", "AmericanSamoa", "Andorra",
    "Angola", "Anguilla", "Antarctica", "AntiguaAndBarbuda", "Argentina", "Armenia", "Aruba", "Australia", "Austria",
    "Azerbaijan", "Bahamas", "Bahrain", "Bangladesh", "Barbados", "Belarus", "Belgium", "Belize", "Benin", "Bermuda",
    "Bhutan", "Bolivia", "BosniaAndHerzegowina", "Botswana", "BouvetIsland", "Brazil", "BritishIndianOceanTerritory",
    "BruneiDarussalam", "Bulgaria", "BurkinaFaso", "Burundi", "Cambodia", "Cameroon", "Canada", "CapeVerde",
    "CaymanIslands", "CentralAfricanRepublic", "Chad", "Chile", "China", "ChristmasIsland", "CocosIslands",
    "Colombia", "Comoros", "DemocraticRepublicOfCongo", "PeoplesRepublicOfCongo", "CookIslands", "CostaRica",
    "IvoryCoast", "Croatia", "Cuba", "Cyprus", "CzechRepublic", "Denmark", "Djibouti", "Dominica",
    "DominicanRepublic", "EastTimor", "Ecuador", "Egypt", "ElSalvador", "EquatorialGuinea", "Eritrea", "Estonia",
    "Ethiopia", "FalklandIslands", "FaroeIslands", "Fiji", "Finland", "France", "MetropolitanFrance", "FrenchGuiana",
    "FrenchPolynesia", "FrenchSouthernTerritories", "Gabon", "Gambia", "Georgia", "Germany", "Ghana", "Gibraltar",
    "Greece", "Greenland", "Grenada", "Guadeloupe", "Guam", "Guatemala", "Guinea", "GuineaBissau", "Guyana", "Haiti",
    "HeardAndMcDonaldIslands", "Honduras", "HongKong", "Hungary", "Iceland", "India", "Indonesia", "Iran", "Iraq",
    "Ireland", "Israel", "Italy", "Jamaica", "Japan", "Jordan", "Kazakhstan", "Kenya", "Kiribati",
    "DemocraticRepublicOfKorea", "RepublicOfKorea", "Kuwait", "Kyrgyzstan", "Lao", "Latvia", "Lebanon", "Lesotho",
    "Liberia", "LibyanArabJamahiriya", "Liechtenstein", "Lithuania", "Luxembourg", "Macau", "Macedonia",
    "Madagascar", "Malawi", "Malaysia", "Maldives", "Mali", "Malta", "MarshallIslands", "Martinique", "Mauritania",
    "Mauritius", "Mayotte", "Mexico", "Micronesia", "Moldova", "Monaco", "Mongolia", "Montserrat", "Morocco",
    "Mozambique", "Myanmar", "Namibia", "Nauru", "Nepal", "Netherlands", "NetherlandsAntilles", "NewCaledonia",
    "NewZealand", "Nicaragua", "Niger", "Nigeria", "Niue", "NorfolkIsland", "NorthernMarianaIslands", "Norway",
    "Oman", "Pakistan", "Palau", "PalestinianTerritory", "Panama", "PapuaNewGuinea", "Paraguay", "Peru",
    "Philippines", "Pitcairn", "Poland", "Portugal", "PuertoRico", "Qatar", "Reunion", "Romania",
    "RussianFederation", "Rwanda", "SaintKittsAndNevis", "StLucia", "StVincentAndTheGrenadines", "Samoa",
    "SanMarino", "SaoTomeAndPrincipe", "SaudiArabia", "Senegal", "Seychelles", "SierraLeone", "Singapore",
    "Slovakia", "Slovenia", "SolomonIslands", "Somalia", "SouthAfrica", "SouthGeorgiaAndTheSouthSandwichIslands",
    "Spain", "SriLanka", "StHelena", "StPierreAndMiquelon", "Sudan", "Suriname", "SvalbardAndJanMayenIslands",
    "Swaziland", "Sweden", "Switzerland", "SyrianArabRepublic", "Taiwan", "Tajikistan", "Tanzania", "Thailand",
    "Togo", "Tokelau", "Tonga", "TrinidadAndTobago", "Tunisia", "Turkey", "Turkmenistan", "TurksAndCaicosIslands",
    "Tuvalu", "Uganda", "Ukraine", "UnitedArabEmirates", "UnitedKingdom", "UnitedStates",
    "UnitedStatesMinorOutlyingIslands", "Uruguay", "Uzbekistan", "Vanuatu", "VaticanCityState", "Venezuela",
    "VietNam", "BritishVirginIslands", "USVirginIslands", "WallisAndFutunaIslands", "WesternSahara", "Yemen",
    "Yugoslavia", "Zambia", "Zimbabwe"};
} // namespace

// A const array at namespace scope is private to its source file unless an earlier declaration
// makes it extern. The direction names do not keep one order: left comes before right at 0 and 4,
// but "righttriangle" at 8 comes before "lefttriangle" at 9. Adding 4 to "left" gives "leftthin",
// while adding 8 gives the right triangle.
const char* const MStdIconNames[139] = {"left", "right", "up", "down", "leftthin", "rightthin", "upthin", "downthin",
    "righttriangle", "lefttriangle", "uptriangle", "downtriangle", "add", "delete", "duplicate", "report", "list",
    "eye", "rotate-left", "rotate-right", "reorder", "sort", "sortdown", "minus", "mul", "div", "close", "maximize",
    "unmaximize", "minimize", "help", "collapse", "collapseh", "fullscreen", "showpopup", "load", "save", "saveas",
    "download", "upload", "export", "import", "directory", "directoryup", "drive", "ok", "cancel", "enable",
    "pencil", "selector", "eraser", "hand", "aim", "arrow", "undo", "redo", "snaphorizontal", "snapvertical", "grid",
    "fadeout", "fadein", "lock", "unlock", "clipboardcopy", "clipboardpaste", "play", "mute", "pause", "record",
    "start", "stop", "repeat", "rewindleft", "rewindright", "nextsong", "prevsong", "input", "sidechain", "output",
    "invertphase", "panic", "sound", "zoomin", "zoomout", "zoomdefault", "parallel", "serial", "swap", "feedback",
    "bullet1", "bullet2", "bullet3", "checkboxoff", "checkboxon", "checkboxgrayed", "www", "mail", "message",
    "phone", "video", "audio", "midi", "facebook", "twitter", "youtube", "thumbup", "thumbdown", "starfull",
    "starempty", "heartfull", "heartempty", "presets", "randomize", "process", "settings", "menu", "reset", "meters",
    "metervu", "analyse", "normalize", "search", "dragndrop", "keyboard", "tap", "eq", "graph", "clock", "layout",
    "morphing", "network", "link", "bypass", "user", "signal", "pin", "bell", "stepsequencer", "controlitem"};

// With constinit the compiler rejects a table that would need code at startup to initialise it.
// The tables are therefore ready before the dynamic initialisers of other source files run,
// whatever their order. It does not make them const.
constinit MNameTable<2> MNamesCurveSmoothingType(gCurveSmoothingType);
constinit MNameTable<2> MNamesAudioEnvelopeThreshold(gAudioEnvelopeThreshold);
constinit MNameTable<2> MNamesModulationDomain(gModulationDomain);
constinit MNameTable<2> MNamesGeneratorMode(gGeneratorMode);
constinit MNameTable<2> MNamesAdaptionAlgorithm(gAdaptionAlgorithm);
constinit MNameTable<3> MNamesColorizeAlgorithm(gColorizeAlgorithm);
constinit MNameTable<3> MNamesPitchDetectionMode(gPitchDetectionMode);
constinit MNameTable<3> MNamesRandomMode(gRandomMode);
constinit MNameTable<3> MNamesTVOBy(gTVOBy);
constinit MNameTable<3> MNamesSampleDetectionMode(gSampleDetectionMode);
constinit MNameTable<3> MNamesFontLayout(gFontLayout);
// Lists of equal size have the same array type, so the compiler would also accept gTextVAlign
// here. Only the matching names tie a table to its list, which matters when a line is copied to
// add a new one.
constinit MNameTable<3> MNamesTextHAlign(gTextHAlign);
constinit MNameTable<3> MNamesTextVAlign(gTextVAlign);
constinit MNameTable<3> MNamesCheckState(gCheckState);
constinit MNameTable<4> MNamesFollowerMode(gFollowerMode);
constinit MNameTable<4> MNamesTransientMode(gTransientMode);
constinit MNameTable<4> MNamesAnalyzerChannelMode(gAnalyzerChannelMode);
constinit MNameTable<4> MNamesInversion(gInversion);
constinit MNameTable<4> MNamesCaptionType(gCaptionType);
constinit MNameTable<5> MNamesMultiParameterMode(gMultiParameterMode);
constinit MNameTable<5> MNamesModulatorMode(gModulatorMode);
constinit MNameTable<5> MNamesMessageBitmap(gMessageBitmap);
constinit MNameTable<5> MNamesMarkupColor(gMarkupColor);
constinit MNameTable<5> MNamesFillType(gFillType);
constinit MNameTable<5> MNamesModalValue(gModalValue);
constinit MNameTable<5> MNamesModulationOp(gModulationOp);
constinit MNameTable<6> MNamesReleaseTimeMode(gReleaseTimeMode);
constinit MNameTable<7> MNamesActionMode(gActionMode);
constinit MNameTable<7> MNamesThreadPriority(gThreadPriority);
constinit MNameTable<8> MNamesCrossoverMode(gCrossoverMode);
constinit MNameTable<8> MNamesADSRTempoSyncMode(gADSRTempoSyncMode);
constinit MNameTable<8> MNamesFontKind(gFontKind);
constinit MNameTable<8> MNamesGradientType(gGradientType);
constinit MNameTable<8> MNamesDetectorSpeed(gDetectorSpeed);
constinit MNameTable<8> MNamesCornerTarget(gCornerTarget);
constinit MNameTable<9> MNamesWindowType(gWindowType);
constinit MNameTable<10> MNamesEqFilterType(gEqFilterType);
constinit MNameTable<10> MNamesUnitName(gUnitName);
constinit MNameTable<10> MNamesMultiParameterValueMode(gMultiParameterValueMode);
constinit MNameTable<11> MNamesNoteControllerMode(gNoteControllerMode);
constinit MNameTable<11> MNamesCornerType(gCornerType);
constinit MNameTable<11> MNamesAlignment(gAlignment);
constinit MNameTable<13> MNamesCurvePointType(gCurvePointType);
constinit MNameTable<13> MNamesChannelMode(gChannelMode);
constinit MNameTable<14> MNamesCrossoverType(gCrossoverType);
constinit MNameTable<19> MNamesGUIPanelType(gGUIPanelType);
constinit MNameTable<25> MNamesControlType(gControlType);
constinit MNameTable<25> MNamesTempoSync(gTempoSync);
constinit MNameTable<33> MNamesGUIEditorMode(gGUIEditorMode);
constinit MNameTable<16> MNamesStdCursor(gStdCursor);
constinit MNameTable<138> MNamesStdIcon(MStdIconNames, 0);
constinit MNameTable<142> MNamesLanguage(gLanguage);
// The valid indexes run from 0, "Default", to 240, "Zimbabwe". Some names, such as "Fiji" and
// "Tonga", are in the language list as well, so a name alone does not tell which of the two tables
// it came from.
constinit MNameTable<241> MNamesCountry(gCountry);
// clang-format on
