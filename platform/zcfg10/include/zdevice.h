// Plotter device base: a renderer device that holds a plotter definition,
// an error handler and the plotter options. Its virtual operations continue
// the renderer's table in the order the host calls them by position.
#pragma once
#include <zcfg10.h>

class ZT_Plotter_Device_Data : public ZT_Device_Data {
public:
    ZT_Plotter_Device_Data();
    ~ZT_Plotter_Device_Data() override;

    virtual void set_plotter_definition(ZT_Plotter_Definition* definition);
    virtual void set_error_handler(ZT_Smart_Pointer<ZT_Error_Handler> handler);
    virtual ZT_Plotter_Definition* get_plotter_definition();
    virtual bool get_banding_requirements(int& band_height);
    virtual bool get_banding_rectangle(ZT_Int_Rect& rect);
    virtual bool is_preplot_pass();
    virtual bool can_alpha_blend();
    virtual bool truetype_text_info(int& flags);
    virtual void set_true_bounds(const ZT_Int_Rect& rect);
    virtual void set_current_viewport_bounds(const ZT_Int_Rect& rect);
    virtual bool get_tessellate_text_to_triangles();
    virtual void set_plot_transparency(bool on);
    virtual bool get_plot_transparency();

    ZT_Plotter_Options& plotter_options() { return m_plotter_options; }
    const ZT_Int_Rect& true_bounds() const { return m_true_bounds; }
    const ZT_Int_Rect& viewport_bounds() const { return m_viewport_bounds; }

protected:
    // The device's plotter definition (the device decides who owns it).
    ZT_Plotter_Definition* m_plotter_definition = nullptr;
    ZT_Smart_Pointer<ZT_Error_Handler> m_error_handler;
    ZT_Plotter_Options m_plotter_options;

private:
    ZT_Int_Rect m_true_bounds, m_viewport_bounds;
    bool m_transparency = false;
};
