// The string resource table and the file-name helper. The table is plain data
// compiled into the engine, so the engine's own dialogs (the save dialog's title
// and filter) and the windows read the same texts. Texts are kept exactly as
// stored, trailing blanks included.
#include "core/strings.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace merivo {
namespace {

// One resource text under its id. The pointer refers to a string literal, which lives as long as
// the program, so an entry owns nothing and needs no freeing. Keeping the members this plain also
// lets the table be constexpr and be checked while compiling.
struct Entry {
    int id;
    const char* text;
};

// Sorted by id; ids without a text are simply absent.
constexpr Entry kTable[] = {
    {1000, "&Archivo"},
    {1001, "&Nuevo"},
    {1002, "A&brir..."},
    {1003, "&Cerrar"},
    {1004, "&Guardar"},
    {1005, "G&uardar como..."},
    {1006, "Guardar &todo"},
    {1007, "&Propiedades"},
    {1010, "I&mprimir..."},
    {1011, "&Consulta..."},
    {1012, "&Salir"},
    {1013, "&Edición"},
    {1014, "&Deshacer"},
    {1015, "Cor&tar"},
    {1016, "&Copiar"},
    {1017, "&Pegar"},
    {1018, "Peg&ado especial..."},
    {1019, "&Ver"},
    {1020, "&Barra de herramientas"},
    {1021, "B&arra de estado"},
    {1025, "&Herramientas"},
    {1026, "&Resolució del problema"},
    {1027, "Ve&ntana"},
    {1028, "&Nueva ventana"},
    {1029, "Casca&da"},
    {1032, "&Organizar iconos"},
    {1033, "Ay&uda"},
    {1034, "&Contenido"},
    {1035, "&Buscar Ayuda acerca de..."},
    {1036, "&Acerca de "},
    {1037, "Nuevo"},
    {1038, "Abrir"},
    {1039, "Guardar"},
    {1040, "Imprimir"},
    {1041, "Cortar"},
    {1042, "Copiar"},
    {1043, "Pegar"},
    {1055, "Aceptar"},
    {1056, "Cancelar"},
    {1057, "Opciones"},
    {1058, "Ejemplo 1"},
    {1059, "Ejemplo 2"},
    {1060, "Ejemplo 3"},
    {1061, "Ejemplo 4"},
    {1062, "&Aplicar"},
    {1063, "Cancelar"},
    {1064, "Aceptar"},
    {1066, "Info. del &sistema..."},
    {1067, "Aceptar"},
    {1068, "Advertencia: ..."},
    {1069, "Versión"},
    {1070, "Título de la aplicación"},
    {1071, "Descripción de la aplicación"},
    {1072, "Resoldre el problema"},
    {1073, "Problema a resoldre "},
    {1074, "Màxima rendibilitat fixat el risc"},
    {1075, "Mínim risc fixada la rendibilitat"},
    {1076, "Paràmetres optimització"},
    {1077, "Última data"},
    {1078, "Número returns"},
    {1079, "Lag"},
    {1080, "Lambda"},
    {1081, "Risc (%)"},
    {1082, "Rendibilitat (%)"},
    {1083, "Resultat "},
    {1084, "Rendibilitat (%)"},
    {1085, "Risc (%)"},
    {1086, "Restriccions individuals"},
    {1087, "min (%)"},
    {1088, "nom del fons"},
    {1089, "max (%)"},
    {1090, "Restriccions linials"},
    {1091, "Index"},
    {1092, "Insertar"},
    {1093, "Eliminar"},
    {1094, "Nom"},
    {1095, "Mínim (%)"},
    {1096, "Màxim (%)"},
    {1097, "Combinació linial"},
    {1098, "coef"},
    {1099, "Nom del fons"},
    {1100, "Tipus "},
    {1101, "linial"},
    {1102, "exponencial"},
    {1103, "Dades"},
    {1104, "Número returns"},
    {1105, "Lambda"},
    {1106, "aplicar"},
    {1110, "&Principal"},
    {1111, "&Restriccions individuals"},
    {1112, "&Paràmetres"},
    {1113, "&Restriccions colectives"},
    {1114, "Res&ultat"},
    {1115, "nom del fons"},
    {1116, "descripció"},
    {1117, "El camp Última data ha de contenir una data"},
    {1118, "El número de returns ha de ser un enter superior a 2"},
    {1119, "El lag ha de ser un enter superior a 0"},
    {1120, "Lambda ha de ser un real"},
    {1121, "El valor fixat ha de ser un real"},
    {1122, "El mínim ha de ser un real"},
    {1123, "El màxim ha de ser un real"},
    {1124, "Lambda no pot pendre aquest valor per aquest tipus de suavitzat"},
    {1125, "gestora"},
    {1126, "obtenir la rendibilitat màxima fixat el risc"},
    {1127, "obtenir el risc mínim fixada la rendibilitat"},
    {1128, "última data del históric"},
    {1129, "número de returns a usar"},
    {1130, "diferència de dies al calcular els returns"},
    {1131, "factor de suavitzat"},
    {1132, "valor que fixem"},
    {1133, "número de restricció"},
    {1134, "insertar nova restricció linial"},
    {1135, "eliminar restricció linial"},
    {1136, "nom de la restricció"},
    {1137, "valor mínim a satisfer la combinació de fons"},
    {1138, "valor màxim a satisfer la combinació de fons"},
    {1139, "suavitzat de tipus linial"},
    {1140, "suavitzat de tipus exponencial"},
    {1141, "número de returns"},
    {1142, "coeficient de suavitzat"},
    {1143, "Frontera eficient"},
    {1145, "Pàgina principal"},
    {1146, "Restriccions a aplicar"},
    {1147, "Paràmetres de la optimització"},
    {1148, "Restriccions colectives"},
    {1149, "Pàgina de resultats"},
    {1150, "Guardar"},
    {1151, "Arxius tipus PIM (*.PIM)|*.PIM|Tots els arxius (*.*)|*.*"},
    {1152, "Guardar com"},
    {1153, "Obrir"},
    {1154, "Desitges guardar els canvis efectuats en el document "},
    {1155, "Rendibilitat màxima"},
    {1156, "Risc mínim"},
    {1157, "Frontera eficient"},
    {1158, "Punts"},
    {1159, "No està conectat a cap DB"},
    {1160, "&Conexió a una nova DB"},
    {1161, "Tipus Jet"},
    {1162, "Tipus ODBC"},
    {1163, "Investigació suavitzat"},
    {1164, "Default values"},
    {1165, "Obrir base de dades"},
    {1166, "Nom"},
    {1167, "Ubicació"},
    {1168, "Tamany"},
    {1169, "Format"},
    {1170, "Modificat el"},
    {1171, "CRC"},
    {1172, "Punt óptim"},
    {1173, "Tipus interes (%)"},
    {1174, "Paràmetres suavitzat "},
    {1175, "Aplicar"},
    {1176, "OK"},
    {1177, "Exit"},
    {1178, "Investigació del suavitzat"},
    {1179, "Problema"},
    {1180, "Suavitzat"},
    {1181, "Valor fixat"},
    {1182, "Punts frontera"},
    {1183, "Original values"},
    {1184, "Default DB ..."},
    {1185, "Propietats del fitxer"},
    {1186, "Inici de sesió de ODBC "},
    {1187, "&DSN"},
    {1188, "&Id. de usuari"},
    {1189, "&Contrasenya"},
    {1190, "&Base de dades"},
    {1191, "C&ontrolador"},
    {1192, "&Servidor"},
    {1193, "Obrir una base de dades"},
    {1194, "Tipus de DB "},
    {1195, "Jet"},
    {1196, "ODBC"},
    {1197, "Executar"},
    {1198, "Tipus interés"},
    {1199, "Tipus de suavitzat aplicat per calcular els rendiments"},
    {1200, "Informació de la base de dades a la que es troba vinculat el document"},
    {1201, "Tipus de suavitzat aplicat per calcular els rendiments"},
    {1202, "Tipus de problema per defecte"},
    {1203, "Número de retorns per defecte"},
    {1204, "Última data per defecte"},
    {1205, "Tipus de suavitzat per defecte"},
    {1206, "Informació de la base de dades usada per defecte"},
    {1207, "Valor fixat per defecte (risc/rendibilitat, depen del problema per defecte)"},
    {1208, "Lag per defecte"},
    {1209, "Coeficient de suavitzat per defecte (depen del tipus de suavitzat)"},
    {1210, "Número de punts de la frontera eficient"},
    {1211, "Tipus d'interés per defecte"},
    {1212, "Prem F1 per obtenir ajuda"},
    {1213, "Acerca de "},
    {1214, "Llistat frontera eficient"},
    {1215, "Llistat pessos suavitzat"},
    {1216, "Llistat de rendiments"},
    {1217, "Matriu volatilitats - correlacions"},
    {1218, "Llistat de log-returns"},
    {1219, "Llistat de preus"},
    {1220, "Llistat solució"},
    {1221, "Llistat de interpolacions"},
    {1222, "Frontera eficient"},
    {1223, "Pessos del suavitzat"},
    {1224, "Rendiments"},
    {1225, "Matriu volatilitats i correlacions"},
    {1226, "Log-returns"},
    {1227, "Preus"},
    {1228, "Solució"},
    {1229, "Interpolacions"},
    {1230, "Selecciona tots els registres"},
    {1231, "Transpasa selecció al portapapers"},
    {1232, "Llistat frontera eficient"},
    {1233, "Llistats pessos del suavitzat"},
    {1234, "Llistats dels rendiments"},
    {1235, "Llistat de volatilitats i correlacions"},
    {1236, "Llistat de log-returns"},
    {1237, "Llistat de preus"},
    {1238, "Llistat de la solució"},
    {1239, "Llistat de les interpolacions"},
};

// Compares each entry with the one before it, hence the start at 1. The ids must rise strictly:
// 1007 followed by 1010 passes, since gaps are allowed, while 1010 followed by 1010 fails, so no
// id can stand in the table twice.
constexpr bool SortedById() {
    for (size_t i = 1; i < std::size(kTable); ++i)
        if (kTable[i - 1].id >= kTable[i].id) return false;
    return true;
}
// ResString finds its entry by binary search, which can miss an id that is present once the order
// is broken. A row put in the wrong place therefore stops the build instead of losing a caption at
// run time.
static_assert(SortedById(), "the string table must stay sorted by id");
// Because the ids are sorted, testing the first and the last entry bounds the whole table. A new
// text with an id above 1239 needs this limit raised too, along with the range given in the
// header.
static_assert(kTable[0].id >= 1000 && kTable[std::size(kTable) - 1].id <= 1239);

// The single definition of a folder separator, shared by FileBaseName and HasFolderSeparator, so
// that the two cannot disagree about where a path splits.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Searches the sorted table by halving and hands back a copy of the text, which the caller may
// change freely.
std::optional<std::string> ResString(int id) {
    // Gives the first entry whose id is not below the wanted one, which need not be the wanted
    // one: for 1008, which has no text, it stops at 1010.
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                               [](const Entry& e, int v) { return e.id < v; });
    // Both tests are needed. An id above the last one yields the end, which must not be
    // dereferenced and so is tested first; an id that falls in a gap yields its next higher
    // neighbour, which the comparison turns away.
    if (it == std::end(kTable) || it->id != id) return std::nullopt;
    return std::string(it->text);
}

std::string LoadResString(int id) {
    // The test is on the optional and not on the text, so a stored text is returned whatever it
    // holds. Callers that must tell a missing id from a real text should use ResString, since the
    // fallback below is an ordinary string.
    if (auto s = ResString(id)) return *s;
    return "<no such id " + std::to_string(id) + ">";
}

// Cuts after the last separator first and at the last dot second. The order matters: in
// "/a.b/fund" the only dot belongs to the folder, and looking for it in the whole path would cut
// there. "/a.b/fund.v2.pim" gives "fund.v2".
std::string FileBaseName(const std::string& path) {
    // Files written on either platform behave alike: both separators count.
    auto p = std::find_if(path.rbegin(), path.rend(), IsSeparator);
    // The search runs backwards, and base() of its result is the position just after the separator
    // found. Without a separator p is rend(), whose base() is begin(), so the whole path is the
    // name. A path that ends in a separator gives an empty name.
    std::string name(p.base(), path.end());
    auto dot = name.rfind('.');
    // Only the last extension goes: "a.tar.gz" becomes "a.tar". A name without a dot stays whole,
    // and one whose only dot comes first, such as ".profile", becomes empty.
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

bool HasFolderSeparator(const std::string& name) {
    return std::any_of(name.begin(), name.end(), IsSeparator);
}

// The size of c decides the length: one byte below 0x80, two below 0x800, three below 0x10000,
// otherwise four. The first byte of a longer form shows the length in its high bits, and each
// following byte is 0x80 plus six bits of c, highest bits first. The caller must pass a valid code
// point, at most 0x10FFFF and not a surrogate, as neither is checked here.
void AppendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Example: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Example: 0x20AC splits into 0x2, 0x02 and 0x2C, giving the bytes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Example: 0x1F600 splits into 0, 0x1F, 0x18 and 0, giving the bytes F0 9F 98 80.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Trim(std::string_view s) {
    // The text kept is the half-open range from b to e, and both loops stop where the two meet, so
    // a blank text comes out empty. The casts are needed because isspace is undefined for negative
    // values, which the bytes of a non-ASCII letter have where char is signed.
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    // For " 12 " b is 1 and e is 3, so two characters are copied from position 1. The result owns
    // its text and may outlive the view passed in.
    return std::string(s.substr(b, e - b));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first: this form of std::equal reads as many characters from b as
    // a has and would run past the end of a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // As in Trim, the casts keep bytes above 0x7F from reaching the character function
               // as negative values.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace merivo
