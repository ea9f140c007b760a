#pragma once
#include <zcfg10.h>

// The copy a setter keeps of a part (a null part empties the slot); ZT_Error
// 100 with the setter's name when no copy can be made.
template <class T>
void keep_part_copy(ZT_Smart_Pointer<T>& slot, const T* part, const WCHAR* setter) {
    if (!part) {
        slot.reset();
        return;
    }
    T* copy = zr_copy(*part);
    if (!copy) throw ZT_Error(nullptr, 100, setter, u"copy", u"zcfg10 parts 1");
    slot = copy;
}
