// The pictures the shell chooses by language or setting, as full paths (AssetPath); empty when
// the picture is not installed.
#pragma once

#include <QString>

class QWidget;

// bmp/splash_fr.png in French, else bmp/splash_en.png.
QString SplashPicture(int nLanguage);
// bmp/search_help_<en|pl|fr|it>.png; English for any other language.
QString SearchHelpPicture(int nLanguage);
// The examination viewer's background by the setting "background": 1 blue, 2 pink, else yellow.
QString ViewerBackgroundPicture(int nBackground);
// The quick find's help: a window with the search help picture of the current language.
void ShowSearchHelp(QWidget* pParent);
