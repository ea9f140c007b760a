// Common controls of the windowing-platform stand-in: the slider (trackbar).
#pragma once
#include <afxwin.h>
#include <commctrl.h>

class CSliderCtrl : public CWnd {
public:
    ~CSliderCtrl() override;
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    void SetPos(int position);
    int GetPos() const;
    void SetTicFreq(int frequency);
    int SetLineSize(int size);
};
