#pragma once

// The keyword lists of settings and GUI descriptions. Settings store the texts, but readers
// keep the index, so these lists are a stored format: never reorder, insert or remove names.
// MNames<List>.GetName(i) writes value i, MNames<List>.Find(text) reads it back (-1 when
// unknown).

#include "core/containers/MNameTable.h"

extern MNameTable<2> MNamesCurveSmoothingType;
extern MNameTable<2> MNamesAudioEnvelopeThreshold;
extern MNameTable<2> MNamesModulationDomain;
extern MNameTable<2> MNamesGeneratorMode;
extern MNameTable<2> MNamesAdaptionAlgorithm;
extern MNameTable<3> MNamesColorizeAlgorithm;
extern MNameTable<3> MNamesPitchDetectionMode;
extern MNameTable<3> MNamesRandomMode;
extern MNameTable<3> MNamesTVOBy;
extern MNameTable<3> MNamesSampleDetectionMode;
extern MNameTable<3> MNamesFontLayout;
extern MNameTable<3> MNamesTextHAlign;
extern MNameTable<3> MNamesTextVAlign;
extern MNameTable<3> MNamesCheckState;
extern MNameTable<4> MNamesFollowerMode;
extern MNameTable<4> MNamesTransientMode;
extern MNameTable<4> MNamesAnalyzerChannelMode;
extern MNameTable<4> MNamesInversion;
extern MNameTable<4> MNamesCaptionType;
extern MNameTable<5> MNamesMultiParameterMode;
extern MNameTable<5> MNamesModulatorMode;
extern MNameTable<5> MNamesMessageBitmap;
extern MNameTable<5> MNamesMarkupColor;
extern MNameTable<5> MNamesFillType;
extern MNameTable<5> MNamesModalValue;
extern MNameTable<5> MNamesModulationOp;
extern MNameTable<6> MNamesReleaseTimeMode;
extern MNameTable<7> MNamesActionMode;
extern MNameTable<7> MNamesThreadPriority;
extern MNameTable<8> MNamesCrossoverMode;
extern MNameTable<8> MNamesADSRTempoSyncMode;
extern MNameTable<8> MNamesFontKind;
extern MNameTable<8> MNamesGradientType;
extern MNameTable<8> MNamesDetectorSpeed;
extern MNameTable<8> MNamesCornerTarget;
extern MNameTable<9> MNamesWindowType;
extern MNameTable<10> MNamesEqFilterType;
extern MNameTable<10> MNamesUnitName;
extern MNameTable<10> MNamesMultiParameterValueMode;
extern MNameTable<11> MNamesNoteControllerMode;
extern MNameTable<11> MNamesCornerType;
extern MNameTable<11> MNamesAlignment;
extern MNameTable<13> MNamesCurvePointType;
extern MNameTable<13> MNamesChannelMode;
extern MNameTable<14> MNamesCrossoverType;
extern MNameTable<19> MNamesGUIPanelType;
extern MNameTable<25> MNamesControlType;
extern MNameTable<25> MNamesTempoSync;
extern MNameTable<33> MNamesGUIEditorMode;
// The cursor kinds of the window system; 14 is the pin and 15 the hand of the system.
extern MNameTable<16> MNamesStdCursor;
// The standard icons. The table names 139 icons; lookups cover the first 138, and the last
// ("controlitem") is reached by index only.
extern const char* const MStdIconNames[139];
extern MNameTable<138> MNamesStdIcon;
extern MNameTable<142> MNamesLanguage;
extern MNameTable<241> MNamesCountry;
