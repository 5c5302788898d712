// The string resource table and the file-name helper. The table is plain data
// compiled into the engine, so the engine's own dialogs (the save dialog's title
// and filter) and the windows read the same texts. Texts are kept exactly as
// stored, trailing blanks included.
#include "core/strings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <span>

#include "core/cp1252.h"

namespace merivo {
namespace {

// The text points at a string literal, which lives as long as the program, so an entry owns
// nothing. Plain members let the tables be constexpr and the checks below run while compiling.
struct Entry {
    int id;
    const char* text;
};

// Sorted by id (the order of core/string_ids.h); ids without a text are simply
// absent.
constexpr Entry kTable[] = {
    {sid::kMenuFile, "&Archivo"},
    {sid::kMenuFileNew, "&Nuevo"},
    {sid::kMenuFileOpen, "A&brir..."},
    {sid::kMenuFileClose, "&Cerrar"},
    {sid::kMenuFileSave, "&Guardar"},
    {sid::kMenuFileSaveAs, "G&uardar como..."},
    {sid::kMenuFileSaveAll, "Guardar &todo"},
    {sid::kMenuFileProperties, "&Propiedades"},
    {sid::kMenuFilePrint, "I&mprimir..."},
    {sid::kMenuFileSend, "&Consulta..."},
    {sid::kMenuFileExit, "&Salir"},
    {sid::kMenuEdit, "&Edición"},
    {sid::kMenuEditUndo, "&Deshacer"},
    {sid::kMenuEditCut, "Cor&tar"},
    {sid::kMenuEditCopy, "&Copiar"},
    {sid::kMenuEditPaste, "&Pegar"},
    {sid::kMenuEditPasteSpecial, "Peg&ado especial..."},
    {sid::kMenuView, "&Ver"},
    {sid::kMenuViewToolbar, "&Barra de herramientas"},
    {sid::kMenuViewStatusBar, "B&arra de estado"},
    {sid::kMenuTools, "&Herramientas"},
    {sid::kMenuToolsSolve, "&Resolució del problema"},
    {sid::kMenuWindow, "Ve&ntana"},
    {sid::kMenuWindowNew, "&Nueva ventana"},
    {sid::kMenuWindowCascade, "Casca&da"},
    {sid::kMenuWindowArrangeIcons, "&Organizar iconos"},
    {sid::kMenuHelp, "Ay&uda"},
    {sid::kMenuHelpContents, "&Contenido"},
    {sid::kMenuHelpSearch, "&Buscar Ayuda acerca de..."},
    {sid::kMenuHelpAbout, "&Acerca de "},
    {sid::kToolNew, "Nuevo"},
    {sid::kToolOpen, "Abrir"},
    {sid::kToolSave, "Guardar"},
    {sid::kToolPrint, "Imprimir"},
    {sid::kToolCut, "Cortar"},
    {sid::kToolCopy, "Copiar"},
    {sid::kToolPaste, "Pegar"},
    {sid::kDialogOk, "Aceptar"},
    {sid::kDialogCancel, "Cancelar"},
    {sid::kOptionsTitle, "Opciones"},
    {sid::kOptionsSample1, "Ejemplo 1"},
    {sid::kOptionsSample2, "Ejemplo 2"},
    {sid::kOptionsSample3, "Ejemplo 3"},
    {sid::kOptionsSample4, "Ejemplo 4"},
    {sid::kOptionsApply, "&Aplicar"},
    {sid::kOptionsCancel, "Cancelar"},
    {sid::kOptionsOk, "Aceptar"},
    {sid::kAboutSystemInfo, "Info. del &sistema..."},
    {sid::kAboutOk, "Aceptar"},
    {sid::kAboutDisclaimer, "Advertencia: ..."},
    {sid::kAboutVersion, "Versión"},
    {sid::kAboutAppTitle, "Título de la aplicación"},
    {sid::kAboutDescription, "Descripción de la aplicación"},
    {sid::kToolSolve, "Resoldre el problema"},
    {sid::kProblemTypeFrame, "Problema a resoldre "},
    {sid::kFixedRiskCaption, "Màxima rendibilitat fixat el risc"},
    {sid::kFixedReturnCaption, "Mínim risc fixada la rendibilitat"},
    {sid::kOptimisationParamsFrame, "Paràmetres optimització"},
    {sid::kLastDateLabel, "Última data"},
    {sid::kReturnsCountLabel, "Número returns"},
    {sid::kLagLabel, "Lag"},
    {sid::kLambdaLabel, "Lambda"},
    {sid::kRiskPercent, "Risc (%)"},
    {sid::kReturnPercent, "Rendibilitat (%)"},
    {sid::kResultFrame, "Resultat "},
    {sid::kResultReturnPercent, "Rendibilitat (%)"},
    {sid::kResultRiskPercent, "Risc (%)"},
    {sid::kFundBoundsFrame, "Restriccions individuals"},
    {sid::kBoundMinHeading, "min (%)"},
    {sid::kBoundFundHeading, "nom del fons"},
    {sid::kBoundMaxHeading, "max (%)"},
    {sid::kRestrictionsFrame, "Restriccions linials"},
    {sid::kRestrictionIndexLabel, "Index"},
    {sid::kRestrictionInsert, "Insertar"},
    {sid::kRestrictionDelete, "Eliminar"},
    {sid::kRestrictionNameLabel, "Nom"},
    {sid::kRestrictionMinLabel, "Mínim (%)"},
    {sid::kRestrictionMaxLabel, "Màxim (%)"},
    {sid::kRestrictionCombination, "Combinació linial"},
    {sid::kRestrictionCoefHeading, "coef"},
    {sid::kRestrictionFundHeading, "Nom del fons"},
    {sid::kSmoothingTypeLabel, "Tipus "},
    {sid::kSmoothingLinear, "linial"},
    {sid::kSmoothingExponential, "exponencial"},
    {sid::kSmoothingData, "Dades"},
    {sid::kSmoothingReturnsLabel, "Número returns"},
    {sid::kSmoothingLambdaLabel, "Lambda"},
    {sid::kSmoothingApplyLower, "aplicar"},
    {sid::kTabMain, "&Principal"},
    {sid::kTabFundBounds, "&Restriccions individuals"},
    {sid::kTabParameters, "&Paràmetres"},
    {sid::kTabRestrictions, "&Restriccions colectives"},
    {sid::kTabResult, "Res&ultat"},
    {sid::kFundListNameHeading, "nom del fons"},
    {sid::kFundListDescriptionHeading, "descripció"},
    {sid::kMsgLastDateNotDate, "El camp Última data ha de contenir una data"},
    {sid::kMsgReturnsCount, "El número de returns ha de ser un enter superior a 2"},
    {sid::kMsgLag, "El lag ha de ser un enter superior a 0"},
    {sid::kMsgLambdaNotReal, "Lambda ha de ser un real"},
    {sid::kMsgFixedValueNotReal, "El valor fixat ha de ser un real"},
    {sid::kMsgMinNotReal, "El mínim ha de ser un real"},
    {sid::kMsgMaxNotReal, "El màxim ha de ser un real"},
    {sid::kMsgLambdaForSmoothing, "Lambda no pot pendre aquest valor per aquest tipus de suavitzat"},
    {sid::kTipManager, "gestora"},
    {sid::kTipFixedRisk, "obtenir la rendibilitat màxima fixat el risc"},
    {sid::kTipFixedReturn, "obtenir el risc mínim fixada la rendibilitat"},
    {sid::kTipLastDate, "última data del históric"},
    {sid::kTipReturnsCount, "número de returns a usar"},
    {sid::kTipLag, "diferència de dies al calcular els returns"},
    {sid::kTipLambda, "factor de suavitzat"},
    {sid::kTipFixedValue, "valor que fixem"},
    {sid::kTipRestrictionIndex, "número de restricció"},
    {sid::kTipRestrictionInsert, "insertar nova restricció linial"},
    {sid::kTipRestrictionDelete, "eliminar restricció linial"},
    {sid::kTipRestrictionName, "nom de la restricció"},
    {sid::kTipRestrictionMin, "valor mínim a satisfer la combinació de fons"},
    {sid::kTipRestrictionMax, "valor màxim a satisfer la combinació de fons"},
    {sid::kTipSmoothingLinear, "suavitzat de tipus linial"},
    {sid::kTipSmoothingExponential, "suavitzat de tipus exponencial"},
    {sid::kTipSmoothingReturns, "número de returns"},
    {sid::kTipSmoothingLambda, "coeficient de suavitzat"},
    {sid::kTipFrontier, "Frontera eficient"},
    {sid::kTipTabMain, "Pàgina principal"},
    {sid::kTipTabFundBounds, "Restriccions a aplicar"},
    {sid::kTipTabParameters, "Paràmetres de la optimització"},
    {sid::kTipTabRestrictions, "Restriccions colectives"},
    {sid::kTipTabResult, "Pàgina de resultats"},
    {sid::kSave, "Guardar"},
    {sid::kPimFileFilter, "Arxius tipus PIM (*.PIM)|*.PIM|Tots els arxius (*.*)|*.*"},
    {sid::kSaveAs, "Guardar com"},
    {sid::kOpen, "Obrir"},
    {sid::kAskSaveChanges, "Desitges guardar els canvis efectuats en el document "},
    {sid::kMaxReturnCaption, "Rendibilitat màxima"},
    {sid::kMinRiskCaption, "Risc mínim"},
    {sid::kFrontierCaption, "Frontera eficient"},
    {sid::kFrontierPointsLabel, "Punts"},
    {sid::kNoDatabase, "No està conectat a cap DB"},
    {sid::kMenuToolsNewDatabase, "&Conexió a una nova DB"},
    {sid::kMenuToolsJet, "Tipus Jet"},
    {sid::kMenuToolsOdbc, "Tipus ODBC"},
    {sid::kMenuToolsSmoothing, "Investigació suavitzat"},
    {sid::kDefaultValues, "Default values"},
    {sid::kOpenDatabaseTitle, "Obrir base de dades"},
    {sid::kPropertyName, "Nom"},
    {sid::kPropertyLocation, "Ubicació"},
    {sid::kPropertySize, "Tamany"},
    {sid::kPropertyFormat, "Format"},
    {sid::kPropertyModified, "Modificat el"},
    {sid::kPropertyCrc, "CRC"},
    {sid::kOptimalPointCaption, "Punt óptim"},
    {sid::kInterestRateLabel, "Tipus interes (%)"},
    {sid::kSmoothingParamsFrame, "Paràmetres suavitzat "},
    {sid::kSmoothingApply, "Aplicar"},
    {sid::kSmoothingOk, "OK"},
    {sid::kSmoothingExit, "Exit"},
    {sid::kSmoothingTitle, "Investigació del suavitzat"},
    {sid::kDefaultProblemLabel, "Problema"},
    {sid::kSmoothingLabel, "Suavitzat"},
    {sid::kFixedValue, "Valor fixat"},
    {sid::kDefaultPointsLabel, "Punts frontera"},
    {sid::kDefaultsOriginal, "Original values"},
    {sid::kDefaultsDatabase, "Default DB ..."},
    {sid::kPropertiesTitle, "Propietats del fitxer"},
    {sid::kOdbcLogonTitle, "Inici de sesió de ODBC "},
    {sid::kOdbcDsn, "&DSN"},
    {sid::kOdbcUserId, "&Id. de usuari"},
    {sid::kOdbcPassword, "&Contrasenya"},
    {sid::kOdbcDatabase, "&Base de dades"},
    {sid::kOdbcDriver, "C&ontrolador"},
    {sid::kOdbcServer, "&Servidor"},
    {sid::kDatabaseTypeTitle, "Obrir una base de dades"},
    {sid::kDatabaseTypeFrame, "Tipus de DB "},
    {sid::kDatabaseTypeJet, "Jet"},
    {sid::kDatabaseTypeOdbc, "ODBC"},
    {sid::kSolveButton, "Executar"},
    {sid::kDefaultRateLabel, "Tipus interés"},
    {sid::kTipSmoothingType, "Tipus de suavitzat aplicat per calcular els rendiments"},
    {sid::kTipDocumentDatabase, "Informació de la base de dades a la que es troba vinculat el document"},
    {sid::kTipStudySmoothingType, "Tipus de suavitzat aplicat per calcular els rendiments"},
    {sid::kTipDefaultProblem, "Tipus de problema per defecte"},
    {sid::kTipDefaultReturnsCount, "Número de retorns per defecte"},
    {sid::kTipDefaultLastDate, "Última data per defecte"},
    {sid::kTipDefaultSmoothing, "Tipus de suavitzat per defecte"},
    {sid::kTipDefaultDatabase, "Informació de la base de dades usada per defecte"},
    {sid::kTipDefaultFixedValue, "Valor fixat per defecte (risc/rendibilitat, depen del problema per defecte)"},
    {sid::kTipDefaultLag, "Lag per defecte"},
    {sid::kTipDefaultLambda, "Coeficient de suavitzat per defecte (depen del tipus de suavitzat)"},
    {sid::kTipDefaultPoints, "Número de punts de la frontera eficient"},
    {sid::kTipDefaultRate, "Tipus d'interés per defecte"},
    {sid::kStatusHelp, "Prem F1 per obtenir ajuda"},
    {sid::kAboutCaption, "Acerca de "},
    {sid::kMenuToolsFrontierList, "Llistat frontera eficient"},
    {sid::kMenuToolsSmoothingWeightsList, "Llistat pessos suavitzat"},
    {sid::kMenuToolsReturnsList, "Llistat de rendiments"},
    {sid::kMenuToolsCovCorrList, "Matriu volatilitats - correlacions"},
    {sid::kMenuToolsLogReturnsList, "Llistat de log-returns"},
    {sid::kMenuToolsPricesList, "Llistat de preus"},
    {sid::kMenuToolsSolutionList, "Llistat solució"},
    {sid::kMenuToolsInterpolationsList, "Llistat de interpolacions"},
    {sid::kTableFrontier, "Frontera eficient"},
    {sid::kTableSmoothingWeights, "Pessos del suavitzat"},
    {sid::kTableReturns, "Rendiments"},
    {sid::kTableCovCorr, "Matriu volatilitats i correlacions"},
    {sid::kTableLogReturns, "Log-returns"},
    {sid::kTablePrices, "Preus"},
    {sid::kTableSolution, "Solució"},
    {sid::kTableInterpolations, "Interpolacions"},
    {sid::kListSelectAll, "Selecciona tots els registres"},
    {sid::kListCopy, "Transpasa selecció al portapapers"},
    {sid::kListFrontierTitle, "Llistat frontera eficient"},
    {sid::kListSmoothingWeightsTitle, "Llistats pessos del suavitzat"},
    {sid::kListReturnsTitle, "Llistats dels rendiments"},
    {sid::kListCovCorrTitle, "Llistat de volatilitats i correlacions"},
    {sid::kListLogReturnsTitle, "Llistat de log-returns"},
    {sid::kListPricesTitle, "Llistat de preus"},
    {sid::kListSolutionTitle, "Llistat de la solució"},
    {sid::kListInterpolationsTitle, "Llistat de les interpolacions"},
};

// Compares each entry with the one before it, from the second on. Equal ids fail as well as
// falling ones, so a second entry for 1001 right after the first stops the build instead of being
// hidden by it.
constexpr bool SortedById() {
    for (size_t i = 1; i < std::size(kTable); ++i)
        if (kTable[i - 1].id >= kTable[i].id) return false;
    return true;
}
// The program's own texts, in its own language (Catalan).
constexpr Entry kOwnTable[] = {
    {sid::kWarnFewReturns,
     "%1 rendiments per a %2 fons: la covariància és singular i els riscos que es mostren són massa baixos; feu "
     "servir més rendiments o un estimador de contracció"},
    {sid::kWarnIllConditioned,
     "el nombre de condició de la covariància és %1, més de 1e10: els riscos que es mostren poden ser massa baixos; "
     "feu servir més rendiments o un estimador de contracció"},
    {sid::kReportEstimator, "Estimador de la covariància: %1, intensitat de contracció %2"},
    {sid::kLabelEstimator, "Estimador"},
    {sid::kLabelReturnsPerFund, "%1 per fons"},
    {sid::kEstimatorSample, "covariància mostral"},
    {sid::kEstimatorLwIdentity, "Ledoit-Wolf cap a la identitat"},
    {sid::kEstimatorLwConstantCorrelation, "Ledoit-Wolf cap a la correlació constant"},
    {sid::kEstimatorOas, "contracció OAS"},
    {sid::kTipEstimator, "Estimador de la covariància dels rendiments"},
    {sid::kTipDefaultEstimator, "Estimador de la covariància per defecte"},
    {sid::kChartRiskShare, "Part del risc"},
};

// The same check for a table passed by reference; taking the array and not a pointer keeps its
// length N known. A table of one entry passes, as there is no pair to compare.
template <size_t N>
constexpr bool SortedById(const Entry (&table)[N]) {
    for (size_t i = 1; i < N; ++i)
        if (table[i - 1].id >= table[i].id) return false;
    return true;
}
// ResString's binary search depends on this order: in an unsorted table it could miss an id that
// is there.
static_assert(SortedById(), "the string table must stay sorted by id");
static_assert(SortedById(kOwnTable), "the program's own table must stay sorted by id");
// As the ids rise, testing the first and last entry bounds all of them. A text with id 1240 in
// this table would stop the build; new texts go into kOwnTable, from 3100.
static_assert(kTable[0].id >= 1000 && kTable[std::size(kTable) - 1].id <= 1239);

// Tests single bytes, which is enough for UTF-8 paths: the bytes of a multi-byte character are all
// 0x80 or above and cannot equal either separator.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Looks in the main table first and then in the program's own, with a binary search in each. The
// result is a copy that the caller may change, for instance through FillIn. An unknown id gives
// nullopt, which a caller can tell from a text that is empty.
std::optional<std::string> ResString(int id) {
    // The two arrays have different lengths and so different types; as spans they share one type
    // and one loop can walk both.
    for (const auto& table : {std::span<const Entry>(kTable), std::span<const Entry>(kOwnTable)}) {
        // Gives the first entry whose id is not below the one asked for, which need not be a
        // match: 1008 lands on the entry for 1010, and 9999 runs to the end.
        auto it = std::lower_bound(table.begin(), table.end(), id, [](const Entry& e, int v) { return e.id < v; });
        // The end test must come first, since the end iterator cannot be read; the id test then
        // refuses a mere neighbour.
        if (it != table.end() && it->id == id) return std::string(it->text);
    }
    return std::nullopt;
}

// Puts the first value in place of %1, the second in place of %2 and so on. With the values "12"
// and "20", kWarnFewReturns begins "12 rendiments per a 20 fons". The text is taken by value, so
// the caller's own string stays as it was, and a mark for which no value is given stays in the
// result.
std::string FillIn(std::string text, std::initializer_list<std::string> values) {
    int k = 1;
    for (const std::string& v : values) {
        // The counter moves on for each value, found or not, so a text that lacks %1 still gets
        // its second value at %2.
        const std::string mark = "%" + std::to_string(k++);
        // Replaces the first occurrence only; a text that repeats a mark keeps the later ones. A
        // value whose mark is absent is dropped without an error.
        if (auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), v);
    }
    return text;
}

// For callers that need something to show in any case: a missing id becomes a visible text such as
// "<no such id 1065>". Use ResString where a missing text has to be handled differently.
std::string LoadResString(int id) {
    if (auto s = ResString(id)) return *s;
    return "<no such id " + std::to_string(id) + ">";
}

// Searches from the end for the last separator, then cuts at the last dot of what follows.
// "C:\docs\fund.v2.PIM" gives "fund.v2". A path that ends in a separator gives an empty name.
std::string FileBaseName(const std::string& path) {
    // Files written on either platform behave alike: both separators count.
    auto p = std::find_if(path.rbegin(), path.rend(), IsSeparator);
    // base() of a reverse iterator points one past the character found, so the separator is left
    // out. With no separator it is the start of the path, and the whole text is the name.
    std::string name(p.base(), path.end());
    // Searched in the name and not in the path, so a dot in a folder leaves the name whole:
    // "a.b/c" gives "c".
    auto dot = name.rfind('.');
    // A name whose only dot comes first, such as ".PIM", becomes empty, so callers must be ready
    // for that.
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// True for a separator at any position, the first and last included; an empty name gives false.
bool HasFolderSeparator(const std::string& name) { return std::any_of(name.begin(), name.end(), IsSeparator); }

// Writes one code point as UTF-8, in one to four bytes, and leaves what out already holds. The
// first byte carries the length in its top bits, and each following byte carries six bits behind
// the marker 10. Valid input ends at 0x10FFFF and leaves out the surrogates; the function does not
// test for either.
void AppendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 (é) shows the two-byte form: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits
        // 0x29 give 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC, the euro sign, becomes E2 82 AC: the top four bits are 2, the middle six 0x02
        // and the low six 0x2C.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Reached from 0x10000 up. U+1F600 becomes F0 9F 98 80, the first byte having no bits of
        // its own to add here.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Covers more than the ASCII controls, because other characters can also disturb how a line is
// shown. Blank (0x20) is not among them, but tab and line feed are, so a caller that wants those
// kept must deal with them itself.
bool IsControlCharacter(char32_t c) {
    // In order: the controls below 0x20, delete and the C1 controls, the marks that embed or
    // override text direction, the direction isolates, and then the Unicode line and paragraph
    // separators.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0x2028 || c == 0x2029;
}

// Makes a text fit for one line of output: each control character is spelt out and the rest is
// written back as UTF-8. A backslash already in the text is kept as it is, so a real line feed and
// a typed "\n" look alike in the result; it is meant for reading, not for converting back.
std::string EscapeControls(std::string_view text) {
    std::string out;
    // Only a starting size: an escape is longer than the character it replaces, and the string
    // grows when needed.
    out.reserve(text.size());
    char buf[16];
    // The loop has no step of its own: it relies on NextCodePoint to move pos past the bytes it
    // has read.
    for (size_t pos = 0; pos < text.size();) {
        const char32_t c = NextCodePoint(text, pos);
        if (!IsControlCharacter(c)) {
            AppendCodePoint(out, c);
        } else if (c == '\t') {
            // The three common controls get their short forms and must be tested before the last
            // branch, which would otherwise write a tab as "\x09".
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            std::snprintf(buf, sizeof buf, c < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// Moves one index in from each end and copies what lies between. For "  ab " b stops at 2 and e at
// 4, so two characters are kept. In a text of blanks only, b reaches e, the second loop does not
// run, and the result is empty. The casts are needed because isspace is undefined for negative
// values, which a plain char above 0x7F can have.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Compares byte by byte, with case folded by the C locale in force. In the "C" locale that folds
// only A to Z, so "PIM" equals "pim" but "É" and "é" in UTF-8 differ.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The length test must come first: this form of std::equal reads as many characters from b as
    // a has, and would run past the end of a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower, like isspace, needs an unsigned char value; a negative char would be
               // undefined.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace merivo
