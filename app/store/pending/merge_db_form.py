#!/usr/bin/env python3
"""Puts the store half of the main window into the shell's app/store/db_form.{h,cpp} (argv[1]
folder, edited in place; argv[2] = repo root with app/store/pending/db_form.h). Used once, when
the shell's window and the store engine are both in the tree; then this folder goes."""
import re, sys
app = sys.argv[1]
root = sys.argv[2]
h = open(f'{app}/db_form.h').read()
c = open(f'{app}/db_form.cpp').read()
ph = open(f'{root}/app/store/pending/db_form.h').read()


def must(cond, what):
    if not cond:
        sys.exit('merge: ' + what)

# --- header ---------------------------------------------------------------------------------
must('#include "platform/app_messages.h"\n' in h, 'app_messages include')
hooks = ph[ph.index('// What the main window hands'):ph.index('class DBForm : public QMainWindow')]
h = h.replace('#include "platform/app_messages.h"\n',
              '#include <array>\n#include <functional>\n#include <vector>\n\n'
              '#include "platform/app_messages.h"\n#include "store/store_list.h"\n'
              '#include "vexacore/records.h"\n#include "vexacore/settings.h"\n\nclass CExamDataBase;\nclass CPatientDataBase;\n'
              'namespace vexacore {\nclass CSecretProtector;\n}\n'
              'class CStoreTabPage;\n\n' + hooks.rstrip() + '\n', 1)
pub = ph[ph.index('    // Opens slot m_nStoreCount with a tab'):ph.index('    PatientData m_currPatient;')]
pub = pub.replace('    QTabWidget* StoreTabs() const { return m_pTabWidget; }\n', '')
pub += '''    PatientData m_currPatient;
    ExamData m_currExam;
    ExamData m_secondExam;
    CMainWindowHooks m_hooks;

'''
# the shell declares SetTexts itself
pub = pub.replace('    // Sets every caption from the current text table.\n    void SetTexts();\n', '')
must('  Q_SIGNALS:' in h, 'signals anchor')
h = h.replace('  Q_SIGNALS:', pub.rstrip() + '\n\n  Q_SIGNALS:', 1)
priv = ph[ph.index('    void ConnectTab(CStoreTabPage* pTab);'):ph.index('    QTabWidget* m_pTabWidget = nullptr;')]
priv = '''    // The store half of the window.
    void BuildStoreTabs();
    void ConnectStoreMenus();
    void SetStoreTexts();
    void OnActivationChange(QEvent* pEvent);
    void CloseAllStores();
''' + priv
priv += '''    QWidget* m_pLastTab = nullptr;
    QMenu* m_pStoreMenu = nullptr;
    QAction* m_pAddNewStoreAction = nullptr;
    QAction* m_pAddExistingStoreAction = nullptr;
    QAction* m_pDisconnectStoreAction = nullptr;
    QAction* m_pChangeNameAction = nullptr;
'''
must('    QTabWidget* m_pStoreTabs = nullptr;\n' in h, 'tabs member')
h = h.replace('    QTabWidget* m_pStoreTabs = nullptr;\n', priv + '    QTabWidget* m_pStoreTabs = nullptr;\n', 1)
open(f'{app}/db_form.h', 'w').write(h)

# --- shell cpp ------------------------------------------------------------------------------
old_tab = '    m_pStoreTabs->addTab(new QWidget(m_pStoreTabs), QString());\n'
must(old_tab in c, 'first tab')
c = c.replace(old_tab, '    BuildStoreTabs();\n    ConnectStoreMenus();\n', 1)
c = re.sub(r'int DBForm::OpenStores\(\) \{\n    return 1;\n\}\n\n', '', c)
must('int DBForm::OpenStores()' not in c, 'OpenStores placeholder')
c = re.sub(r'    if \(m_pStoreTabs != nullptr && m_pStoreTabs->count\(\) > 0\) \{\n        m_pStoreTabs->setTabText\(0, [^\n]*\n    \}\n',
           '    SetStoreTexts();\n', c)
must('SetStoreTexts();' in c, 'tab caption in SetTexts')
m = re.search(r'void DBForm::changeEvent\(QEvent\* pEvent\) \{\n(.*?)    QMainWindow::changeEvent\(pEvent\);\n', c, re.S)
must(m is not None, 'changeEvent')
c = c[:m.end()] + '    OnActivationChange(pEvent);\n' + c[m.end():]
must('DBForm::~DBForm() = default;' in c, 'destructor')
c = c.replace('DBForm::~DBForm() = default;', 'DBForm::~DBForm() { CloseAllStores(); }')
c = c.replace('#include "platform/app_paths.h"\n',
              '#include "platform/app_paths.h"\n#include "store/store_tab_page.h"\n'
              '#include "vexacore/exam_base.h"\n#include "vexacore/patient_base.h"\n', 1)
open(f'{app}/db_form.cpp', 'w').write(c)
