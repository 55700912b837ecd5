// quorvi-pc [--profile DIR] [--demo] [--exit-after MS] [FILE]
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>

#include "compose/main_window.h"
#include "link/communication_settings.h"
#include "link/demo_unit.h"
#include "link/qt/link_opener.h"
#include "link/qt/port_list.h"
#include "platform/app_paths.h"
#include "platform/command_line.h"
#include "platform/settings_store.h"
#include "platform/shared_flags.h"
#include "platform/sodium_secret_protector.h"
#include "services/acquisition_service.h"
#include "services/analysis_service.h"
#include "services/demo_store.h"
#include "services/store_service.h"
#include "shell/start_up.h"
#include "vexacore/version.h"
#include "viewer/diagnostic_form.h"

int main(int argc, char* argv[]) {
    // --help and --version answer before the application object is made, which needs a display.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i) {
        rawArguments << QString::fromLocal8Bit(argv[i]);
    }
    const CCommandLine early = ParseCommandLine(rawArguments);
    if (early.m_szError.isEmpty() && early.m_bHelp) {
        std::fputs(CommandLineUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (early.m_szError.isEmpty() && early.m_bVersion) {
        std::printf("quorvi-pc %s\n", vexacore::kVersion);
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrovia"));
    QApplication::setApplicationName(QStringLiteral("QuorviPCBase"));
    QApplication::setApplicationVersion(QLatin1String(vexacore::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("quorvi-pc"));

    // Qt's own options (-platform, -style) are taken out of the arguments by the application.
    const CCommandLine line = ParseCommandLine(QApplication::arguments());
    if (!line.m_szError.isEmpty()) {
        std::fprintf(stderr, "quorvi-pc: %s\n", line.m_szError.toLocal8Bit().constData());
        return 2;
    }
    if (InitAppPaths(line.m_szProfile, line.m_bDemo) != 1) {
        std::fprintf(stderr, "quorvi-pc: cannot create the folder %s\n",
                     ProgramFolder().toLocal8Bit().constData());
        return 1;
    }
    // The program's icon is decoded once the event loop runs: reading the first picture also
    // loads Qt's picture readers, which the first window does not need to appear.
    QTimer::singleShot(0, [] {
        QApplication::setWindowIcon(QIcon(AssetPath(QStringLiteral("bmp/quorvi_icon.png"))));
    });
    if (CheckFirstAndArg(line.m_arguments) != 1) {
        return 0;
    }

    if (line.m_bDemo) {
        // The demo's first start fills its own store with simulated examinations.
        std::string error;
        const QString store = ProgramFolder() + QStringLiteral("/DataBase");
        if (FillDemoStore(store.toStdString(), 20 * 60, &error) < 0) {
            std::fprintf(stderr, "quorvi-pc: demo store: %s\n", error.c_str());
        }
    }

    // The demo reaches the simulated unit through the real serial path: a pseudo-terminal,
    // listed among the ports and chosen in the demo profile's communication settings.
    CDemoUnit demoUnit;
    if (line.m_bDemo && demoUnit.Start() == 1) {
        ComPortStruct port;
        port.m_szSystemLocation = QString::fromStdString(demoUnit.PortPath());
        port.m_szPortName = port.m_szSystemLocation.mid(5);
        port.m_szDescription = QLatin1String(CDemoUnit::kDescription);
        CComPortList::AddExtraPort(port);
        CCommunicationSettings settings;
        settings.Load(AppSettingsStore());
        settings.m_nConnectType = 1;
        settings.m_szPortName = port.m_szSystemLocation.toStdU16String();
        settings.m_szPortSerialNumber.clear();
        settings.Save(AppSettingsStore());
    }

    int result = 0;
    {
        // The composition root: the services first, then the windows over them.
        // The settings store, and the protector that keeps the network stores' passwords under
        // the user's key (a password that cannot be protected is stored empty, never in the
        // clear).
        CSodiumSecretProtector protector(CSodiumSecretProtector::KeyFileIn(
            std::filesystem::path(ProgramFolder().toStdString())));
        CStoreService store;
        store.SetSettings(&AppSettingsStore(), &protector);
        CAnalysisService analysis;
        analysis.SetAnalysisFileFolder(AnalysisFileFolder());
        // The link: the opener follows the saved communication settings (the settings window
        // changes its choice), and the acquisition service asks it for a stream at each
        // connection, on the communication thread. The thread starts at the first New
        // Examination or connection test and is joined when the main window goes.
        CLinkOpener opener;
        {
            CCommunicationSettings settings;
            settings.Load(AppSettingsStore());
            opener.SetSettings(settings);
        }
        CAcquisitionService acquisition([&opener]() { return opener.Open(); });
        DBFormBis window(store, &analysis, CRecordingLink{&acquisition, &opener});
        window.show();
        if (line.m_nExitAfterMs >= 0) {
            // The program is ending: the window closes without the exit question.
            QTimer::singleShot(line.m_nExitAfterMs, &window, [&window] {
                g_nAppExit = 1;
                window.close();
            });
        }
        result = QApplication::exec();
    }
    FinishShutdown();
    return result;
}
