#include "compose/viewer_hooks.h"

#include <QPointer>
#include <memory>

#include "store/db_form.h"
#include "viewer/filter_form.h"
#include "viewer/form1.h"

namespace {

// The main window sets the mode, shows the viewer maximised and hides itself.
void ShowForReview(DBForm* main, Form1Bis* viewer) {
    viewer->m_bReviewMode = 1;
    viewer->SetFormStrings();
    viewer->SetTopPanel(true);
    viewer->showMaximized();
    main->hide();
}

// The hidden viewer window over the main window.
Form1Bis* MakeViewer(DBForm* main, CAnalysisService* analysis) {
    auto* viewer = new Form1Bis(main);
    if (analysis != nullptr) {
        viewer->SetAnalysisService(analysis);
    }
    viewer->setWindowFlag(Qt::Window);
    viewer->SetParentWindow(main);
    viewer->m_fnUpdatePatientList = [main] { main->UpdatePatientList(); };
    // The filter hand-shake flag and the acquisition state belong to the link: the online view
    // gives them to the filter window (SetChangeFiltersFlag, m_fnAcquisitionRunning) once it
    // observes the acquisition service. Until then Set stays disabled outside review.
    return viewer;
}

}  // namespace

CViewerOf InstallViewer(DBForm* main, CAnalysisService* analysis) {
    // The viewer is not needed for the main window to appear: it is made when an examination
    // is first opened, and lives with the main window from then on.
    auto made = std::make_shared<QPointer<Form1Bis>>();
    CViewerOf viewerOf = [main, analysis, made]() -> Form1Bis* {
        if (made->isNull()) {
            *made = MakeViewer(main, analysis);
        }
        return made->data();
    };
    main->m_hooks.fnShowReviewWindow = [main, viewerOf] {
        Form1Bis* viewer = viewerOf();
        ShowForReview(main, viewer);
        const int slot = main->CurrentSlot();
        if (viewer->OpenExamFile(main->m_currExam, 1, &main->m_currPatient, main->PatientBase(slot),
                                 main->ExamBase(slot)) != 1) {
            // Nothing to show: back to the main window with the examination closed.
            viewer->ClearExaminationData();
            viewer->CloseAndShowParent();
        }
    };
    main->m_hooks.fnCompare = [main, viewerOf] {
        Form1Bis* viewer = viewerOf();
        ShowForReview(main, viewer);
        const int slot = main->CurrentSlot();
        if (viewer->CompareExamFiles(main->m_currExam, main->m_secondExam, main->PatientBase(slot),
                                     main->ExamBase(slot)) != 1 &&
            !viewer->Exam(1).IsOpen()) {
            viewer->ClearExaminationData();
            viewer->CloseAndShowParent();
        }
    };
    main->m_hooks.fnOpenFile = [main, viewerOf] {
        Form1Bis* viewer = viewerOf();
        ShowForReview(main, viewer);
        const int slot = main->CurrentSlot();
        if (viewer->OpenExamFileDlg(main->PatientBase(slot), main->ExamBase(slot)) != 1) {
            viewer->CloseAndShowParent();
        }
    };
    QObject::connect(main, &DBForm::externFileChosen, main,
                     [main, viewerOf](const QString& path, bool bStore) {
                         if (bStore) {
                             return;  // adding to the store belongs to the import
                         }
                         Form1Bis* viewer = viewerOf();
                         ShowForReview(main, viewer);
                         if (viewer->ShowExamFile(path) != 1) {
                             viewer->CloseAndShowParent();
                         }
                     });
    return viewerOf;
}
