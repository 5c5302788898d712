#include "support_qt/desktop.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include "core/appdir.h"
#include "shell/base/qsettings_store.h"
#include "shell/frmMain.h"
#include "shell/modmain.h"

#ifndef MERIVO_SOURCE_DIR
#define MERIVO_SOURCE_DIR "."
#endif

namespace merivo::qtest {

Desktop::Desktop(const Regional& regional) {
    PrepareDesktop();
    SetRegional(regional);
    store_ = std::make_unique<QtSettingsStore>(dir_.filePath(QStringLiteral("Tarquel.ini")));
}

Desktop::~Desktop() { delete main_; }

QString Desktop::settingsFile() const { return store_->FileName(); }

frmMain* Desktop::Start() {
    main_ = new frmMain;
    main_->Load(store_.get());
    main_->show();
    QApplication::setActiveWindow(main_);
    QTest::qWaitForWindowActive(main_, 2000);
    return main_;
}

bool Desktop::Close() {
    if (!main_) return true;
    if (!main_->close()) return false;
    delete main_;
    main_ = nullptr;
    return true;
}

frmMain* Desktop::Restart() {
    delete main_;
    main_ = nullptr;
    store_ = std::make_unique<QtSettingsStore>(dir_.filePath(QStringLiteral("Tarquel.ini")));
    return Start();
}

QString Desktop::SampleDocument() {
    const QString doc = dir_.filePath(QStringLiteral("exemple.PIM"));
    if (!QFile::exists(doc)) {
        QFile::copy(QStringLiteral(MERIVO_SOURCE_DIR "/data/exemple.PIM"), doc);
        QFile::copy(QString::fromStdString(AppDataFile("localmaster.db")), dir_.filePath(QStringLiteral("localmaster.db")));
    }
    return doc;
}

}  // namespace merivo::qtest
