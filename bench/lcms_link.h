// Little CMS as the reference of the colour benchmarks: an RGB device link
// whose only stage is a lookup table of n x n x n nodes of 16 bits, red
// slowest, turned into a transform from `input` to 8-bit RGB.
#pragma once
#include <lcms2.h>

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
