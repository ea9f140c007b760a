// Little CMS as the reference of the colour benchmarks: an RGB device link
// whose only stage is a lookup table of n x n x n nodes of 16 bits, red
// slowest, turned into a transform from `input` to 8-bit RGB.
#pragma once
#include <lcms2.h>

#include <cmath>
#include <stdexcept>
#include <vector>

inline cmsHTRANSFORM lcms_link_transform(std::vector<cmsUInt16Number> grid, int n, cmsUInt32Number input) {
    cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(pipe, cmsAT_BEGIN, cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(n), 3, 3, grid.data()));
    cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(link, 4.3);
    cmsSetDeviceClass(link, cmsSigLinkClass);
    cmsSetColorSpace(link, cmsSigRgbData);
    cmsSetPCS(link, cmsSigRgbData);
    cmsWriteTag(link, cmsSigAToB0Tag, pipe);
    cmsPipelineFree(pipe);
    cmsHTRANSFORM x = cmsCreateTransform(link, input, nullptr, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(link);
    if (!x) throw std::runtime_error("lcms transform");
    return x;
}

// The reference of the whole-sheet benchmarks: 17 nodes a side, each output
// channel a gentle gamma curve of its input, 8-bit RGB out.
inline cmsHTRANSFORM lcms_sheet_transform(cmsUInt32Number input) {
    const int n = 17;
    std::vector<cmsUInt16Number> grid(size_t(n) * n * n * 3);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                cmsUInt16Number* g = &grid[(size_t(i * n + j) * n + k) * 3];
                g[0] = cmsUInt16Number(65535.0 * std::pow(i / 16.0, 1.1));
                g[1] = cmsUInt16Number(65535.0 * std::pow(j / 16.0, 1.05));
                g[2] = cmsUInt16Number(65535.0 * std::pow(k / 16.0, 0.95));
            }
    return lcms_link_transform(std::move(grid), n, input);
}
