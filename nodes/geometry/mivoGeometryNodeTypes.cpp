/*
 * Fills the caller's type list with the geometry node types, top to bottom in one function. An
 * entry pairs a script name with a node class or a bare type id, and three entries also pass a
 * creator, so what is made under those names comes from that function. Nothing is kept here; the
 * list passed in holds the whole result.
 */
#include "nodes/geometry/mivoGeometryNodeTypes.h"

#include "graph/mivoDagNode.h"
#include "graph/mivoNodeTypeList.h"
#include "graph/mivoTransformNode.h"
#include "nodes/geometry/mivoAttractorsSurfaceNode.h"
#include "nodes/geometry/mivoCloudSurfaceNode.h"
#include "nodes/geometry/mivoDLAGeometryNode.h"
#include "nodes/geometry/mivoDifferentialSurfaceNode.h"
#include "nodes/geometry/mivoInstancerNode.h"
#include "nodes/geometry/mivoInstancingSurfaceNode.h"
#include "nodes/geometry/mivoMetaObjectNode.h"
#include "nodes/geometry/mivoMetaballNode.h"
#include "nodes/geometry/mivoMetaballVolumizerNode.h"
#include "nodes/geometry/mivoNativeMeshNode.h"
#include "nodes/geometry/mivoParticleEngineNode.h"
#include "nodes/geometry/mivoRibbonsSurfaceNode.h"
#include "nodes/geometry/mivoSphereFlakeSurfaceNode.h"
#include "nodes/geometry/mivoStupidBoidsNode.h"
#include "nodes/geometry/mivoTentacleSurfaceNode.h"
#include "nodes/geometry/mivoTextSurfaceNode.h"
#include "nodes/geometry/mivoTunnelSurfaceNode.h"

// "mivoInstancer" makes a plain transform, "mivoNativeMesh" and
// "mivoMetaObject" plain DAG nodes.
void registerGeometryNodeTypes(mivoNodeTypeList& types)
{
    types.add<mivoParticleEngineNode>("mivoParticleEngine");
    // This form takes the type id directly: 19 is 0x13, the same offset as in
    // mivoInstancerNode::kTypeId, so the two have to change together.
    types.add("mivoInstancer", kMivoEngineTypeIdBase + 19, &mivoTransformNode::creator);
    // The creator of this subclass makes a real instancer, unlike the entry above.
    types.add<mivoGeometryInstancerNode>("mivoGeometryInstancer");
    types.add<mivoNativeMeshNode>("mivoNativeMesh", &mivoDagNode::creator);
    types.add<mivoDifferentialSurfaceNode>("mivoDifferentialSurface");
    types.add<mivoCloudSurfaceNode>("mivoCloudSurface");
    types.add<mivoSphereFlakeSurfaceNode>("mivoSphereFlakeSurface");
    types.add<mivoTentacleSurfaceNode>("mivoTentacleSurface");
    types.add<mivoTunnelSurfaceNode>("mivoTunnelSurface");
    types.add<mivoRibbonsSurfaceNode>("mivoRibbonsSurface");
    types.add<mivoAttractorsSurfaceNode>("mivoAttractorsSurface");
    types.add<mivoInstancingSurfaceNode>("mivoInstancingSurface");
    types.add<mivoStupidBoidsNode>("mivoStupidBoids");
    types.add<mivoDLAGeometryNode>("mivoDLAGeometry");
    types.add<mivoMetaballVolumizerNode>("mivoMetaballVolumizer");
    // The class named here is not the one the creator makes, so a node found under this name must
    // not be cast to mivoMetaObjectNode.
    types.add<mivoMetaObjectNode>("mivoMetaObject", &mivoDagNode::creator);
    types.add<mivoMetaballNode>("mivoMetaball");
    types.add<mivoTextSurfaceNode>("mivoTextSurface");
}
