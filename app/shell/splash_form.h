// The splash window: the picture bmp/splash_en.png (bmp/splash_fr.png in French), stretched
// over the window with the program's version written on it; a 1,000 ms timer counts ticks and
// hides the window after the seventh.
#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

// "ver 1.7.0  ·  ", the text written before the maker's name on the picture.
QString SplashVersionText();

class SplashForm : public QWidget {
    Q_OBJECT
  public:
    explicit SplashForm(QWidget* pParent = nullptr);

    // Takes the picture of the current language (decoded when the window shows).
    void SetTexts();
    // Centres the window on the given one and shows it; the tick count starts again.
    void ShowCentredOn(const QWidget* pOwner);
    int Ticks() const { return m_nTicks; }
    QString PicturePath() const { return m_szPicture; }

  public Q_SLOTS:
    void OnTick();

  protected:
    void changeEvent(QEvent* pEvent) override;

  private:
    void LoadPicture();

    QLabel* m_pPicture;
    QTimer m_timer;
    int m_nTicks = 0;
    QString m_szPicture;
    bool m_bPictureLoaded = false;
};
