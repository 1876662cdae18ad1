/*
 * Builds the dialog's start-up configuration from the start-up constants; besides them, only the
 * highest speed is set here, to Super.
 */
#include "config/form_state.h"

namespace config {

FormState StartupFormState() {
    FormState form;
    form.vendorId = kStartupVendorId;
    form.productId = kStartupProductId;
    form.deviceRevision = kStartupDeviceRevision;
    form.serialNumber = kStartupSerialText;
    form.manufacturerString = kStartupManufacturerText;
    form.productString = kStartupProductText;
    form.highestSpeed = Speed::Super;
    return form;
}

}  // namespace config
