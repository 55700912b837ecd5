// Where the program keeps its files at run time.
//
// - The program's folder holds everything the program writes (DataBase, temp_ana, temp_data,
//   passwd.dat). It is a per-user folder,
//   $XDG_DATA_HOME/Kestrovia/QuorviPCBase, made the current directory at start.
// - A profile (--profile DIR, or the environment variable QUORVI_PROFILE) puts the settings file
//   (DIR/QuorviPCBase.ini), the program's folder (DIR/data) and the single-instance lock under
//   DIR, so that tests and the demo run beside a real copy without touching its files.
// - --demo runs with its own profile, the folder "demo" inside the per-user data folder.
// - Read-only assets (bmp/ pictures, analysis text files) are looked up in the share folder:
//   QUORVI_SHARE_DIR when set, the share folder beside the program (installed or build tree),
//   then the folders the build knows.
#pragma once

#include <QString>
#include <QStringList>

// Sets the profile (empty: none) and demo mode, and creates the program's folder. Call once,
// before any settings are read. 1 when the program's folder exists afterwards, else 0.
int InitAppPaths(const QString& profileDir, bool bDemo);

// The profile folder in use; empty when the program runs on the user's own settings.
QString ProfileDir();
bool IsDemoMode();
// The per-user default data folder, $XDG_DATA_HOME/Kestrovia/QuorviPCBase.
QString DefaultProgramFolder();
// The program's folder (no trailing separator).
QString ProgramFolder();
// The settings file of the profile; empty when the native settings of the user are used.
QString SettingsFilePath();
// The single-instance lock file: QUORVIPCBASE in the user's runtime folder, or in the profile.
QString LockFilePath();

// The folders searched for assets, in order.
QStringList AssetFolders();
// The full path of an asset ("bmp/splash_en.png"), or an empty string when no folder holds it.
QString AssetPath(const QString& relativeName);
