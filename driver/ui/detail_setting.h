// The "Media Detailed Settings" dialog: drying times, the roll-paper margin
// and the cut speed as lists of the detail option tables, and two switches
// (keep media size, printhead adjustment) kept in check boxes it never shows.
// It edits the detail settings exchange in place.
#pragma once
#include <afxwin.h>

#include "dialog_ids.h"

class CDlgDetailSetting : public CDialog {
public:
    explicit CDlgDetailSetting(CWnd* parent = nullptr);
    ~CDlgDetailSetting() override;
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* exchange) override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnDefaults();
    afx_msg void OnSelchangeDryPage();
    afx_msg void OnSelchangeDryScan();
    afx_msg void OnSelchangeSaftyLead();
    afx_msg void OnSelchangeCutSpeed();
    afx_msg void OnEditchangeDryPage();
    afx_msg void OnEditchangeDryScan();
    afx_msg void OnEditchangeSaftyLead();
    afx_msg void OnEditchangeCutSpeed();
    afx_msg void OnKeepMediaSize();
    afx_msg void OnNoHeadAdjust();
    afx_msg void OnSelchangeUnused1();
    afx_msg void OnSelchangeUnused2();
    DECLARE_MESSAGE_MAP()

private:
    CButton m_NoHeadAdjust;
    CButton m_KeepMediaSize;
    CComboBox m_CutSpeed;
    CComboBox m_SaftyLead;
    CComboBox m_DryScan;
    CComboBox m_DryPage;
};
