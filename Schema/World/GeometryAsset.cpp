// Registration of the geometry records.
#include "Schema/World/GeometryAsset.h"

#include "Schema/RecordType.h"

namespace World {

// Ties each geometry record to its name and fixed header size; data that follows, such as vertex
// strides, is not counted.
QX_RECORD(GeometryAsset, "StaticGeometry", 96);
QX_RECORD(SkinGeometryAsset, "SkinGeometry", 144);
QX_RECORD(VertexDeclAsset, "VertexDecl", 2);
QX_RECORD(ImmediateGeometryAsset, "ImmediateGeometry", 32);
QX_RECORD(ImmediatePrototypeAsset, "ImmediateModel", 2);

} // namespace World
