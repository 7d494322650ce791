#include "FRMParamMetadata.h"

namespace params {

TParamMetadataFrm::TParamMetadataFrm(QWidget* parent) : QFrame(parent) {
  setObjectName("TParamMetadataFrm");
  setFixedHeight(240);
  setMinimumWidth(216);
}

}  // namespace params
