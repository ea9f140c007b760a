// The "Custom Properties" dialog: the printer's own settings of the host's
// plotter configuration (media, print priority, quality, colour mode, colour
// matching, brightness, pale colours and the detailed media settings), read
// from 27 custom configuration items and written back as 26 on OK. Its lists
// come from the media database of the configured printer model.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>
#include <zcfg10.h>

#include <cstdint>

#include "dialog_ids.h"
#include "shared_tables.h"

class CDlgCustomSettings : public CDialog {
public:
    CDlgCustomSettings(ZT_Smart_Pointer<ZT_Plotter_Definition> definition, CWnd* parent);
    ~CDlgCustomSettings() override;

    using CDialog::Create;
    // Makes the dialog modeless from its template with the given parent; the
    // other arguments are not used.
    BOOL Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;

    // The list builders. Each loads the model's database afresh, fills its
    // list and frees the database; 0 after a failure, when the failure box has
    // been shown and the dialog is ending with IDCANCEL.
    // The number of visible records (0 also when there is none).
    int FillMediaTypeList(const WCHAR* message);
    // The number of priorities listed.
    int FillPrintPriorityList(const WCHAR* message);
    // The number of qualities listed; -1 when the media offers none.
    int FillPrintQualityList(const WCHAR* message);
    // The number of colour modes listed; -1 for colour type -2.
    int FillColorModeList(const WCHAR* message);
    // Which print mode each quality row stands for at the configured
    // resolution; 0 when a print-mode query fails.
    int ProbePrintModes(void* image);

protected:
    void DoDataExchange(CDataExchange* exchange) override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnHelpButton();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
    afx_msg void OnSelchangeMediaType();
    afx_msg void OnEditchangeMediaType();
    afx_msg void OnEditupdateMediaType();
    afx_msg void OnSelchangePrintPriority();
    afx_msg void OnEditchangePrintPriority();
    afx_msg void OnEditupdatePrintPriority();
    afx_msg void OnSelchangePrintQuality();
    afx_msg void OnEditchangePrintQuality();
    afx_msg void OnEditupdatePrintQuality();
    afx_msg void OnSelchangeColorMode();
    afx_msg void OnEditchangeColorMode();
    afx_msg void OnEditupdateColorMode();
    afx_msg void OnSelchangeColorMatching();
    afx_msg void OnEditchangeColorMatching();
    afx_msg void OnEditupdateColorMatching();
    afx_msg void OnPaleColorCheck();
    afx_msg void OnMediaSettings();
    afx_msg void OnDefaults();
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* scroll_bar);
    DECLARE_MESSAGE_MAP()

private:
    struct DatabaseImage;
    // The opening steps of every builder: the model's database loaded; false
    // after the failure box.
    bool LoadModelDatabase(const WCHAR* message, DatabaseImage& image);
    // The shared opening of the priority, quality and colour-mode builders:
    // the media not selectable hidden and the media's mode mask asked.
    bool LoadMediaModes(const WCHAR* message, DatabaseImage& image, uint32_t& mode_mask);
    // Selects the print mode of VrixOptMode on the image; false when none.
    bool SelectPrintMode(DatabaseImage& image, uint32_t& key);
    int Fail(const WCHAR* message);
    ZT_String InstallMessage() const;
    CComboBox* List(int id);
    void ClearQualityTables();
    void FillColorMatchingList(bool enable);
    void SetBrightnessControls(bool opening);
    void SetPaleColorCheck();
    // Row of the print-mode working table (zeros outside it).
    PrintModeRow WorkingRow(int row) const;
    // Sets PrintQuality, VrixPrintMethod and VrixRes from a rebuilt quality
    // list (the database's default quality); false when the handler stops.
    bool ResetPrintQuality(const WCHAR* message);
    // Rebuilds the priority list and selects the media's default priority,
    // or else the second entry (Defaults), then resets the quality; false
    // when the handler stops.
    bool ResetPrintPriority(const WCHAR* message, bool media_default);
    // The closing steps of the four selection handlers.
    void RefreshColorControls();
    int& SelectedColorMode();
    int& SelectedBrightness();
    int& SelectedPaleColor();
    bool ColorDevice() const { return m_ColorType > 0; }

    // The value fields, named after their configuration items.
    int m_DeviceID = 0;
    int m_PaperKind = 0;
    int m_PriorityPicture = 0;
    int m_PrintQuality = 0;
    int m_ColorMode = 0;
    int m_ColorMatch = 0;
    int m_BrightColor = 0;
    int m_BrightCAD = 0;
    int m_BrightMono = 0;
    int m_BrightBkink = 0;
    int m_StrongColor = 0;
    int m_StrongCAD = 0;
    int m_PaperHeadEdge = 0;
    int m_DryScan = 0;
    int m_DryPage = 0;
    int m_SaftyLead = 0;
    int m_CutSpeed = 0;
    int m_HeadHeight = 0;
    int m_HeadAdjust = 0;
    int m_VacumePrint = 0;
    CSliderCtrl m_Slider;
    int m_VrixID = 0;
    int m_VrixOptMode = 0;
    int m_VrixPrintMethod = 0;
    int m_VrixRes = 0;
    int m_SelectedColor = 1;
    int m_SelectedMono = 1;
    int m_KeepMedia = 0;
    int m_KeepPriority = 0;
    int m_KeepQuality = 0;
    int m_PrintQuaDefault = 0;
    int m_KeepColorMode = 0;
    int m_MediaSource = 0;
    // Above 0 a colour device, below 1 a monochrome one; -2 monochrome
    // without brightness or colour-mode choice.
    int m_ColorType = 0;
    // The configured resolution pair (dots per inch); the first is used.
    float m_Resolution[2] = {0, 0};

private:
    ZT_Smart_Pointer<ZT_Plotter_Definition> m_Definition;
    // The configuration items, in the order of the item table (each may be empty).
    enum { ITEM_COUNT = 27 };
    ZT_Smart_Pointer<ZT_Custom_Config_Item> m_Items[ITEM_COUNT];

    struct ItemField;
    static const ItemField kItemFields[ITEM_COUNT];
};
