/*
 * Gives names to the integer keys by which the engine and the windows look up their texts, and
 * holds no text itself. A name is resolved through ResString or LoadResString in core/strings.cpp,
 * which search a main table (1000 to 1239) and then the program's own table (3100 upwards). Both
 * tables must stay in strictly rising order of these values, and the build checks it, so
 * renumbering a constant can stop the build. A name without a table entry still compiles and shows
 * up only at lookup. Texts with %1 or %2 are meant to go through FillIn.
 */
#pragma once
// Named ids of the string table (core/strings.cpp). The numbers are the ids
// the window designs and the table have always used; a name says what the
// text is and where it shows.
namespace merivo::sid {

// Main window menus.
inline constexpr int kMenuFile = 1000;
// The menu texts carry an '&' before the letter that serves as access key; the toolbar tips below
// have none, so a tip id cannot stand in for a menu id even where the words agree.
inline constexpr int kMenuFileNew = 1001;
inline constexpr int kMenuFileOpen = 1002;
inline constexpr int kMenuFileClose = 1003;
inline constexpr int kMenuFileSave = 1004;
inline constexpr int kMenuFileSaveAs = 1005;
inline constexpr int kMenuFileSaveAll = 1006;
inline constexpr int kMenuFileProperties = 1007;
// The numbers jump from 1007 to 1010. Gaps like this one are normal here: an id in a gap simply
// has no text.
inline constexpr int kMenuFilePrint = 1010;
// The text stored for this id is "&Consulta...", so go by the table and not by the name when
// placing it.
inline constexpr int kMenuFileSend = 1011;
inline constexpr int kMenuFileExit = 1012;
inline constexpr int kMenuEdit = 1013;
inline constexpr int kMenuEditUndo = 1014;
inline constexpr int kMenuEditCut = 1015;
inline constexpr int kMenuEditCopy = 1016;
inline constexpr int kMenuEditPaste = 1017;
inline constexpr int kMenuEditPasteSpecial = 1018;
inline constexpr int kMenuView = 1019;
inline constexpr int kMenuViewToolbar = 1020;
inline constexpr int kMenuViewStatusBar = 1021;
inline constexpr int kMenuTools = 1025;
inline constexpr int kMenuToolsSolve = 1026;
inline constexpr int kMenuWindow = 1027;
inline constexpr int kMenuWindowNew = 1028;
inline constexpr int kMenuWindowCascade = 1029;
// 1030 and 1031 have no name, so the window menu cannot be filled by counting up from kMenuWindow.
inline constexpr int kMenuWindowArrangeIcons = 1032;
inline constexpr int kMenuHelp = 1033;
inline constexpr int kMenuHelpContents = 1034;
inline constexpr int kMenuHelpSearch = 1035;
inline constexpr int kMenuHelpAbout = 1036;

// Main window toolbar tips.
inline constexpr int kToolNew = 1037;
inline constexpr int kToolOpen = 1038;
inline constexpr int kToolSave = 1039;
inline constexpr int kToolPrint = 1040;
inline constexpr int kToolCut = 1041;
inline constexpr int kToolCopy = 1042;
inline constexpr int kToolPaste = 1043;

// Dialog buttons and the options sheet the table still carries.
inline constexpr int kDialogOk = 1055;
// Cancel and OK texts exist several times, here, in the options sheet and in the about box. Each
// place has its own id, so one can be reworded without touching the others.
inline constexpr int kDialogCancel = 1056;
inline constexpr int kOptionsTitle = 1057;
inline constexpr int kOptionsSample1 = 1058;
inline constexpr int kOptionsSample2 = 1059;
inline constexpr int kOptionsSample3 = 1060;
inline constexpr int kOptionsSample4 = 1061;
inline constexpr int kOptionsApply = 1062;
inline constexpr int kOptionsCancel = 1063;
inline constexpr int kOptionsOk = 1064;

// About box. The title id has no text: the box keeps its designed title.
inline constexpr int kAboutTitle = 1065;
// The table goes from 1064 straight to this id. Looking up kAboutTitle therefore gives nullopt
// from ResString and "<no such id 1065>" from LoadResString, which is why the latter should not be
// used for it.
inline constexpr int kAboutSystemInfo = 1066;
inline constexpr int kAboutOk = 1067;
inline constexpr int kAboutDisclaimer = 1068;
inline constexpr int kAboutVersion = 1069;
// The stored text is a generic "application title" phrase, and the next one a generic description,
// not the program's own name.
inline constexpr int kAboutAppTitle = 1070;
inline constexpr int kAboutDescription = 1071;

// Sits away from the other toolbar tips (1037 to 1043), so a loop over that range misses it.
inline constexpr int kToolSolve = 1072;

// Parameter page.
inline constexpr int kProblemTypeFrame = 1073;
// The two captions mirror each other: here the risk is fixed and the return is maximised, in the
// next the return is fixed and the risk is minimised.
inline constexpr int kFixedRiskCaption = 1074;
inline constexpr int kFixedReturnCaption = 1075;
inline constexpr int kOptimisationParamsFrame = 1076;
inline constexpr int kLastDateLabel = 1077;
inline constexpr int kReturnsCountLabel = 1078;
inline constexpr int kLagLabel = 1079;
inline constexpr int kLambdaLabel = 1080;
// On this page risk comes before return; in the result frame below the order is return (1084),
// then risk (1085). The texts are the same, so a swapped pair of ids would show no wrong word,
// only a label beside the wrong figure.
inline constexpr int kRiskPercent = 1081;
inline constexpr int kReturnPercent = 1082;
inline constexpr int kResultFrame = 1083;
inline constexpr int kResultReturnPercent = 1084;
inline constexpr int kResultRiskPercent = 1085;

// Bounds page (one bound per fund).
inline constexpr int kFundBoundsFrame = 1086;
inline constexpr int kBoundMinHeading = 1087;
// Three headings name the fund column: this one, kRestrictionFundHeading and kFundListNameHeading.
// The one for restrictions starts with a capital, the other two do not.
inline constexpr int kBoundFundHeading = 1088;
inline constexpr int kBoundMaxHeading = 1089;

// Linear restrictions page.
inline constexpr int kRestrictionsFrame = 1090;
inline constexpr int kRestrictionIndexLabel = 1091;
inline constexpr int kRestrictionInsert = 1092;
inline constexpr int kRestrictionDelete = 1093;
inline constexpr int kRestrictionNameLabel = 1094;
// The text gives the unit as percent, as do the maximum below and the per-fund bounds above.
inline constexpr int kRestrictionMinLabel = 1095;
inline constexpr int kRestrictionMaxLabel = 1096;
inline constexpr int kRestrictionCombination = 1097;
inline constexpr int kRestrictionCoefHeading = 1098;
inline constexpr int kRestrictionFundHeading = 1099;

// Smoothing.
inline constexpr int kSmoothingTypeLabel = 1100;
inline constexpr int kSmoothingLinear = 1101;
inline constexpr int kSmoothingExponential = 1102;
inline constexpr int kSmoothingData = 1103;
inline constexpr int kSmoothingReturnsLabel = 1104;
inline constexpr int kSmoothingLambdaLabel = 1105;
// Stored as "aplicar" in lower case; kSmoothingApply (1175) is the capitalised one.
inline constexpr int kSmoothingApplyLower = 1106;

// Document window tabs and the main page.
inline constexpr int kTabMain = 1110;
inline constexpr int kTabFundBounds = 1111;
inline constexpr int kTabParameters = 1112;
inline constexpr int kTabRestrictions = 1113;
inline constexpr int kTabResult = 1114;
inline constexpr int kFundListNameHeading = 1115;
inline constexpr int kFundListDescriptionHeading = 1116;

// Input messages.
inline constexpr int kMsgLastDateNotDate = 1117;
// The text asks for a whole number above 2, so 3 is the smallest count it allows. A change to the
// limit tested by the input check needs a change to this text too.
inline constexpr int kMsgReturnsCount = 1118;
// The text asks for a whole number above 0, so a lag of 1 is the smallest it allows.
inline constexpr int kMsgLag = 1119;
// For a lambda that is not a number at all; kMsgLambdaForSmoothing is for a number that the chosen
// smoothing type does not admit.
inline constexpr int kMsgLambdaNotReal = 1120;
// Speaks of "the fixed value" without saying which, so it fits both a fixed risk and a fixed
// return.
inline constexpr int kMsgFixedValueNotReal = 1121;
inline constexpr int kMsgMinNotReal = 1122;
inline constexpr int kMsgMaxNotReal = 1123;
inline constexpr int kMsgLambdaForSmoothing = 1124;

// Tool tips.
inline constexpr int kTipManager = 1125;
inline constexpr int kTipFixedRisk = 1126;
inline constexpr int kTipFixedReturn = 1127;
inline constexpr int kTipLastDate = 1128;
inline constexpr int kTipReturnsCount = 1129;
inline constexpr int kTipLag = 1130;
inline constexpr int kTipLambda = 1131;
inline constexpr int kTipFixedValue = 1132;
inline constexpr int kTipRestrictionIndex = 1133;
inline constexpr int kTipRestrictionInsert = 1134;
inline constexpr int kTipRestrictionDelete = 1135;
inline constexpr int kTipRestrictionName = 1136;
inline constexpr int kTipRestrictionMin = 1137;
inline constexpr int kTipRestrictionMax = 1138;
inline constexpr int kTipSmoothingLinear = 1139;
inline constexpr int kTipSmoothingExponential = 1140;
inline constexpr int kTipSmoothingReturns = 1141;
inline constexpr int kTipSmoothingLambda = 1142;
inline constexpr int kTipFrontier = 1143;
// 1144 is skipped, so the tab tips start at 1145; they follow the order of the tab captions 1110
// to 1114.
inline constexpr int kTipTabMain = 1145;
inline constexpr int kTipTabFundBounds = 1146;
inline constexpr int kTipTabParameters = 1147;
inline constexpr int kTipTabRestrictions = 1148;
inline constexpr int kTipTabResult = 1149;

// Document files.
inline constexpr int kSave = 1150;
// Holds label and pattern pairs split by '|': the PIM files first, then all files. Code that uses
// it has to split it in twos.
inline constexpr int kPimFileFilter = 1151;
inline constexpr int kSaveAs = 1152;
inline constexpr int kOpen = 1153;
// The text ends in a blank, ready for a document name to follow; it has no closing question mark.
inline constexpr int kAskSaveChanges = 1154;

// Problem types beyond the first two, and their fixed values.
inline constexpr int kMaxReturnCaption = 1155;
inline constexpr int kMinRiskCaption = 1156;
inline constexpr int kFrontierCaption = 1157;
inline constexpr int kFrontierPointsLabel = 1158;

// Databases, the smoothing study and the defaults.
inline constexpr int kNoDatabase = 1159;
inline constexpr int kMenuToolsNewDatabase = 1160;
inline constexpr int kMenuToolsJet = 1161;
inline constexpr int kMenuToolsOdbc = 1162;
inline constexpr int kMenuToolsSmoothing = 1163;
inline constexpr int kDefaultValues = 1164;
inline constexpr int kOpenDatabaseTitle = 1165;
inline constexpr int kPropertyName = 1166;
inline constexpr int kPropertyLocation = 1167;
inline constexpr int kPropertySize = 1168;
inline constexpr int kPropertyFormat = 1169;
inline constexpr int kPropertyModified = 1170;
inline constexpr int kPropertyCrc = 1171;
// Belongs with the problem captions at 1155 to 1157 although its number lies among the property
// labels.
inline constexpr int kOptimalPointCaption = 1172;
inline constexpr int kInterestRateLabel = 1173;
inline constexpr int kSmoothingParamsFrame = 1174;
inline constexpr int kSmoothingApply = 1175;
inline constexpr int kSmoothingOk = 1176;
inline constexpr int kSmoothingExit = 1177;
inline constexpr int kSmoothingTitle = 1178;
inline constexpr int kDefaultProblemLabel = 1179;
inline constexpr int kSmoothingLabel = 1180;
inline constexpr int kFixedValue = 1181;
inline constexpr int kDefaultPointsLabel = 1182;
inline constexpr int kDefaultsOriginal = 1183;
inline constexpr int kDefaultsDatabase = 1184;
inline constexpr int kPropertiesTitle = 1185;

// ODBC logon and the database type dialog.
inline constexpr int kOdbcLogonTitle = 1186;
inline constexpr int kOdbcDsn = 1187;
inline constexpr int kOdbcUserId = 1188;
inline constexpr int kOdbcPassword = 1189;
inline constexpr int kOdbcDatabase = 1190;
inline constexpr int kOdbcDriver = 1191;
inline constexpr int kOdbcServer = 1192;
inline constexpr int kDatabaseTypeTitle = 1193;
inline constexpr int kDatabaseTypeFrame = 1194;
inline constexpr int kDatabaseTypeJet = 1195;
inline constexpr int kDatabaseTypeOdbc = 1196;

inline constexpr int kSolveButton = 1197;
inline constexpr int kDefaultRateLabel = 1198;
inline constexpr int kTipSmoothingType = 1199;
inline constexpr int kTipDocumentDatabase = 1200;
// Has the same words as kTipSmoothingType but its own id, so the two can part ways later.
inline constexpr int kTipStudySmoothingType = 1201;

// Defaults dialog tips.
inline constexpr int kTipDefaultProblem = 1202;
inline constexpr int kTipDefaultReturnsCount = 1203;
inline constexpr int kTipDefaultLastDate = 1204;
inline constexpr int kTipDefaultSmoothing = 1205;
inline constexpr int kTipDefaultDatabase = 1206;
// The text says that the value is a risk or a return depending on the default problem, so one tip
// serves both.
inline constexpr int kTipDefaultFixedValue = 1207;
inline constexpr int kTipDefaultLag = 1208;
inline constexpr int kTipDefaultLambda = 1209;
inline constexpr int kTipDefaultPoints = 1210;
inline constexpr int kTipDefaultRate = 1211;

inline constexpr int kStatusHelp = 1212;
inline constexpr int kAboutCaption = 1213;

// Result lists: the Tools menu items, the table titles, the list toolbar
// and the list windows' titles.
inline constexpr int kMenuToolsFrontierList = 1214;
// The eight lists come in one order in three runs: menu item, table title at +8, window title at
// +18. Covariances and correlations, for example, are 1217, 1225 and 1235. Keep the runs in step
// when one is changed.
inline constexpr int kMenuToolsSmoothingWeightsList = 1215;
inline constexpr int kMenuToolsReturnsList = 1216;
inline constexpr int kMenuToolsCovCorrList = 1217;
inline constexpr int kMenuToolsLogReturnsList = 1218;
inline constexpr int kMenuToolsPricesList = 1219;
inline constexpr int kMenuToolsSolutionList = 1220;
inline constexpr int kMenuToolsInterpolationsList = 1221;
inline constexpr int kTableFrontier = 1222;
inline constexpr int kTableSmoothingWeights = 1223;
inline constexpr int kTableReturns = 1224;
inline constexpr int kTableCovCorr = 1225;
inline constexpr int kTableLogReturns = 1226;
inline constexpr int kTablePrices = 1227;
inline constexpr int kTableSolution = 1228;
inline constexpr int kTableInterpolations = 1229;
// The two toolbar texts lie between the table titles and the window titles, which is why the
// second offset is 18 and not 16.
inline constexpr int kListSelectAll = 1230;
inline constexpr int kListCopy = 1231;
inline constexpr int kListFrontierTitle = 1232;
inline constexpr int kListSmoothingWeightsTitle = 1233;
inline constexpr int kListReturnsTitle = 1234;
inline constexpr int kListCovCorrTitle = 1235;
inline constexpr int kListLogReturnsTitle = 1236;
inline constexpr int kListPricesTitle = 1237;
inline constexpr int kListSolutionTitle = 1238;
inline constexpr int kListInterpolationsTitle = 1239;

// The program's own texts beyond that table (3100 ...: the estimates). %1 and
// %2 stand for what the caller puts in.
inline constexpr int kWarnFewReturns = 3100;  // %1 returns, %2 funds
// The limit of 1e10 is written into the text itself and only the measured number is filled in, so
// a changed limit must be changed there as well.
inline constexpr int kWarnIllConditioned = 3101;  // %1 the condition number
// The order of the values matters: the estimator's name goes first and the shrinkage intensity
// second.
inline constexpr int kReportEstimator = 3102;  // %1 estimator, %2 intensity
inline constexpr int kLabelEstimator = 3103;
inline constexpr int kLabelReturnsPerFund = 3104;  // %1 the ratio
// This and the next three are bare names without a mark, in a form that can be put in for %1 of
// kReportEstimator.
inline constexpr int kEstimatorSample = 3105;
inline constexpr int kEstimatorLwIdentity = 3106;
inline constexpr int kEstimatorLwConstantCorrelation = 3107;
inline constexpr int kEstimatorOas = 3108;
inline constexpr int kTipEstimator = 3109;
inline constexpr int kTipDefaultEstimator = 3110;
inline constexpr int kChartRiskShare = 3111;

}  // namespace merivo::sid
