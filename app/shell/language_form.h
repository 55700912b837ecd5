// The language dialog (Settings, Language): a check list of the four languages in which exactly
// one is checked. OK stores the chosen language in g_nLanguage and in the settings; the caller
// then sets the language when it changed (SetLanguage), which re-sets every open window's texts.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

class LanguageForm : public QDialog {
    Q_OBJECT
  public:
    explicit LanguageForm(QWidget* pParent = nullptr);
    void SetTexts();

    // The language checked now (0-3).
    int CheckedLanguage() const;
    QListWidget* List() const { return m_pList; }

    // Runs the dialog; 1 when OK changed the language (already stored and set), else 0.
    static int ChooseLanguage(QWidget* pParent);

  public Q_SLOTS:
    void accept() override;

  protected:
    void changeEvent(QEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

  private:
    void CheckAlone(int nRow);

    QLabel* m_pCaption;
    QListWidget* m_pList;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
    int m_nLastSelected = 0;
    bool m_bChecking = false;
};
