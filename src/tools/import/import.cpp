// merivo-import: builds a fund database (SQLite) from CSV price and rate
// files described by a small manifest, and lists what a fund database holds.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/secrets.h"
#include "core/strings.h"
#include "db/engine.h"
#include "db/funddb_import.h"
#include "db/funddb_writer.h"
#include "tools/args/args.h"

namespace {

using namespace merivo;

// The exit statuses. Status 2 is also what args::Usage answers, so a refused output and a wrong
// command line end alike.
constexpr int kOk = 0, kBadInput = 1, kUsage = 2, kFailed = 3;

const char* const kHelp = R"(Usage:
  merivo-import [--force] -o OUTPUT.db MANIFEST
  merivo-import --list DATABASE
  merivo-import --help

Builds a Merivo fund database (an SQLite file with the tables gestora, fons,
gestora_fons, divisa, historic_fons and historic_divises) from CSV files, or
lists the managers and funds of a fund database (SQLite or Jet/Access file).

  -o, --output FILE   the database to write; it must not exist unless --force
  -f, --force         replace OUTPUT.db if it exists (a regular file, and
                      neither the manifest nor one of its inputs)
  -l, --list DB       print the managers of DB with their funds
  -h, --help          print this text

A long option's value may also follow "=" in the same argument
(--output=FILE, --list=DB); "--" ends the options, so that a manifest whose
name starts with "-" can be given (merivo-import -o funds.db -- -x.txt).

The manifest is a text file with one directive per line; a word with blanks
goes between double quotes; "#" starts a comment. File names are relative to
the manifest's folder.

  common CUR               the common currency: every fund price is converted
                           into it; it gets the rate 1 on every price date
  rates CUR FILE           the daily rates of CUR into the common currency
  prices FILE CUR          a price file, its funds priced in CUR
  manager NAME [COL...]    the listed columns of the last price file are funds
                           run by NAME; with no columns, every column is
  currency CUR COL...      these columns of the file are priced in CUR instead
  skip COL...              columns of the file that are not imported

Every column of a price file must be on a manager line or a skip line. A
column on several manager lines (or of several files' manager lines under the
same name) is one fund run by several managers.

Price file (CSV, comma-separated, UTF-8): a header line with a date title and
one fund name per column, then one line per date:
  date,FUND A,FUND B
  2024-01-02,101.5,
  2024-01-03,102.25,17.4
Dates are YYYY-MM-DD; prices are positive numbers with a decimal point; an
empty cell means no quote that day. Rate file: a header line, then
"YYYY-MM-DD,rate" lines; the rate converts one unit of CUR into the common
currency (the fund's price in the common currency is price x rate of the same
day).

Files are UTF-8 text (no NUL), with lines ending in LF, CR LF or CR.

Nothing is written when any input is bad: every fault is reported with its
file, line and column, and the output file is left as it was.

A fund's price counts only with its currency's rate of the same day. Prices
on days without a rate are imported all the same, with one warning per fund
that names its currency and the first such day; the import goes on.

Example:
  merivo-import -o funds.db data/sample.txt
  merivo-import --list funds.db
)";

int Usage(const std::string& why) { return args::Usage("merivo-import", why); }

// "1 fund", "2 funds"; "1 currency", "2 currencies".
std::string Count(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A database's text as the terminal shows it: its control characters spelled
// out, so that no name can drive the terminal or break a line.
std::string Shown(const db::Value& v) { return EscapeControls(db::AsText(v)); }

// text and blanks up to width characters (a name's "ó" is one, not its two bytes).
std::string Padded(std::string text, size_t width) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. "Gestió" has 7
    // bytes but 6 characters, so a width of 24 adds 18 blanks; a text already wider is left whole.
    const size_t chars = static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    if (chars < width) text.append(width - chars, ' ');
    return text;
}

int List(const std::string& path) {
    try {
        auto ws = db::CreateWorkspace(db::WorkspaceType::Jet);
        auto dbase = ws->OpenDatabase(path, "");
        // Runs a query and reads the first column of its first row, so it suits only queries that
        // give a row, as count(*) does.
        auto count = [&](const char* sql) { return db::AsInt(dbase->OpenRecordset(sql)->Field(0)); };
        // Both counted before anything is printed: a database without the
        // tables is refused with its reason alone.
        const int64_t managers = count("SELECT count(*) FROM gestora"), funds = count("SELECT count(*) FROM fons");
        std::cout << path << ": " << Count(managers, "manager", "managers") << ", " << Count(funds, "fund", "funds")
                  << "\n";
        auto currencies = dbase->OpenRecordset("SELECT iddivisa FROM divisa ORDER BY iddivisa");
        std::cout << "Currencies:";
        for (; !currencies->Eof(); currencies->MoveNext()) std::cout << ' ' << Shown(currencies->Field(0));
        std::cout << "\n";

        auto managerRows = dbase->OpenRecordset("SELECT idgestora, nom FROM gestora ORDER BY nom");
        for (; !managerRows->Eof(); managerRows->MoveNext()) {
            const int64_t id = db::AsInt(managerRows->Field("idgestora"));
            // The left join keeps a fund without prices: count(h.data) skips nulls and gives 0 for
            // it, and both dates are null. A fund run by two managers is listed under each of
            // them.
            auto funds = dbase->OpenRecordset(
                "SELECT f.idfons, f.nom, f.divisa, count(h.data), min(h.data), max(h.data)"
                " FROM gestora_fons AS g INNER JOIN fons AS f ON g.fons = f.idfons"
                " LEFT JOIN historic_fons AS h ON h.fons = f.idfons"
                " WHERE g.gestora = ? GROUP BY f.idfons, f.nom, f.divisa ORDER BY f.nom",
                {id});
            std::cout << "\n"
                      << Shown(managerRows->Field("nom")) << ": " << Count(funds->RecordCount(), "fund", "funds")
                      << "\n";
            for (; !funds->Eof(); funds->MoveNext()) {
                const int64_t n = db::AsInt(funds->Field(3));
                // 32 characters hold the widest case: a blank, up to 20 characters of number, "
                // prices" and the closing NUL make 29.
                char count[32];
                std::snprintf(count, sizeof count, " %6lld prices", static_cast<long long>(n));
                std::cout << "  " << Padded(Shown(funds->Field(1)), 24) << ' ' << Padded(Shown(funds->Field(2)), 5)
                          << count;
                // Without prices there is no first or last date to read, so the line ends after
                // the count.
                if (n > 0)
                    std::cout << "  " << db::AsDate(funds->Field(4)).Iso() << " .. "
                              << db::AsDate(funds->Field(5)).Iso();
                std::cout << "\n";
            }
        }
        return kOk;
    } catch (const db::Error& e) {
        // The header or some managers may already be on standard output when a later query fails;
        // the exit status tells that the list is not whole.
        std::cerr << "merivo-import: " << e.Description() << "\n";
        return kFailed;
    }
}

// Why output cannot be the database written, or "" when it can: it must be
// a new name, or with --force a regular file (a symbolic link to one counts as
// that file), never the manifest or one of its inputs.
std::string RefusedOutput(const std::string& output, bool force, const std::vector<std::string>& inputs) {
    struct stat link {
    }, st{};
    // lstat looks at the name itself and not at what a link points to. When it finds nothing, the
    // name is free and there is nothing to protect.
    if (::lstat(output.c_str(), &link) != 0) return "";
    // The name exists but following it fails, so it is a link without a target.
    if (::stat(output.c_str(), &st) != 0) return output + " is a symbolic link to nothing; name the database itself.";
    // From here st describes the target of a link. These kinds are refused before force is looked
    // at, so --force cannot turn a device or a folder into an output.
    if (S_ISFIFO(st.st_mode)) return output + " is a FIFO, not a file; the output must be a regular file.";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return output + " is a device, not a file; the output must be a regular file.";
    if (S_ISDIR(st.st_mode)) return output + " is a folder; the output must be a regular file.";
    if (!S_ISREG(st.st_mode)) return output + " is not a regular file; the output must be one.";
    // The manifest must come first in inputs, since index 0 picks the wording.
    for (size_t i = 0; i < inputs.size(); ++i) {
        struct stat in {};
        // Device and inode numbers are compared, not paths, so "./a.csv", a link or a hard link to
        // an input is recognised as that input. An input that cannot be examined is passed over
        // here.
        if (::stat(inputs[i].c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino)
            return output + " is " + (i == 0 ? std::string("the manifest") : "the input " + inputs[i]) +
                   "; replacing it would lose it.";
    }
    // Asked last, so that someone who names an input as output is told so, and not advised to use
    // --force.
    if (!force) return output + " already exists; use --force to replace it.";
    return "";
}

int Import(const std::string& manifest, const std::string& output, bool force) {
    // Checked before and after reading: the inputs are known only then.
    if (std::string why = RefusedOutput(output, force, {manifest}); !why.empty()) {
        // This first check spares the reading of all the files when the output is refused anyway.
        std::cerr << "merivo-import: " << why << "\n";
        return kUsage;
    }
    db::ImportRead read;
    try {
        read = db::ReadImport(manifest);
    } catch (const db::ImportFailed& e) {
        // Faults can quote names and cells from the files, so their control characters are spelled
        // out, as for the warnings below.
        for (const auto& f : e.Faults()) std::cerr << EscapeControls(f.Text()) << "\n";
        // As many faults as the limit means that reading ended there, so the list may not be
        // complete.
        if (e.Faults().size() >= db::kMaxImportFaults)
            std::cerr << "(reading stopped after " << db::kMaxImportFaults << " faults)\n";
        std::cerr << "merivo-import: nothing written.\n";
        return kBadInput;
    }
    // The same test again, now with the price and rate files the manifest names. With "-f -o
    // prices.csv" the first check passes, and this one finds that the output is an input.
    if (std::string why = RefusedOutput(output, force, read.files); !why.empty()) {
        std::cerr << "merivo-import: " << why << "\nmerivo-import: nothing written.\n";
        return kUsage;
    }
    // Warnings do not stop the import. They are printed before the write, so they also appear when
    // the write then fails.
    for (const auto& w : read.warnings) std::cerr << EscapeControls(w.Text()) << "\n";
    const db::FundData& data = read.data;
    try {
        db::WriteFundDb(data, output);
    } catch (const db::Error& e) {
        // The input was good and the database could not be written, hence another exit status than
        // for bad input.
        std::cerr << "merivo-import: " << e.Description() << "\nmerivo-import: nothing written.\n";
        return kFailed;
    }
    // Totals over all funds and currencies: two funds with 250 and 248 prices count as 498.
    size_t prices = 0, rates = 0;
    for (const auto& f : data.funds) prices += f.prices.size();
    for (const auto& c : data.currencies) rates += c.rates.size();
    std::cout << "Wrote " << output << ": " << Count(data.managers.size(), "manager", "managers") << ", "
              << Count(data.funds.size(), "fund", "funds") << ", "
              << Count(data.currencies.size(), "currency", "currencies") << ", " << Count(prices, "price", "prices")
              << ", " << Count(rates, "rate", "rates") << ".\n";
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    merivo::MakeNonDumpable();
    // The parser keeps references to these, so they are declared before it. An empty string stands
    // for an option or operand not given.
    std::string output, list, manifest;
    bool force = false;
    args::Parser p;
    p.Help({"-h", "--help"});
    p.Flag({"-f", "--force"}, force);
    p.Value({"-o", "--output"}, output, "a file name");
    p.Value({"-l", "--list"}, list, "a database");
    p.Operand(manifest);
    const args::Result parsed = p.Parse(argc, argv);
    // Help comes back as a fault because it too ends the reading, but it prints to standard output
    // and ends with status 0; the others print one line to standard error and end with 2.
    switch (parsed.fault) {
        case args::Fault::None: break;
        case args::Fault::Help: return args::PrintHelp(kHelp);
        case args::Fault::Unknown: return Usage("unknown option " + parsed.arg + ".");
        case args::Fault::NeedsValue: return Usage("option " + parsed.arg + " needs " + parsed.what + ".");
        case args::Fault::ExtraOperand:
            // Parse has already stored the first operand in manifest when it meets the second, so
            // both can be named.
            return Usage("more than one manifest given (" + manifest + ", " + parsed.arg + ").");
        case args::Fault::TakesNoValue: return Usage("option " + parsed.arg + " takes no value.");
    }
    // Listing and importing exclude each other: "--list a.db -o b.db" is refused, not half obeyed.
    if (!list.empty()) {
        if (!output.empty() || !manifest.empty()) return Usage("--list takes only the database.");
        return List(list);
    }
    // Asked before the output, so a call without arguments is told about the manifest.
    if (manifest.empty()) return Usage("no manifest given.");
    if (output.empty()) return Usage("no output database given (-o FILE).");
    return Import(manifest, output, force);
}
