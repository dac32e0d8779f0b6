#include "nodes/geometry/mivoGeometryNodeTypes.h"

#include "graph/mivoDagNode.h"
#include "graph/mivoNodeTypeList.h"
#include "graph/mivoTransformNode.h"
#include "nodes/geometry/mivoDLAGeometryNode.h"
#include "nodes/geometry/mivoInstancerNode.h"
#include "nodes/geometry/mivoMetaObjectNode.h"
#include "nodes/geometry/mivoMetaballNode.h"
#include "nodes/geometry/mivoMetaballVolumizerNode.h"
#include "nodes/geometry/mivoNativeMeshNode.h"
#include "nodes/geometry/mivoSphereFlakeSurfaceNode.h"
#include "nodes/geometry/mivoStupidBoidsNode.h"
#include "nodes/geometry/mivoTentacleSurfaceNode.h"
#include "nodes/geometry/mivoTunnelSurfaceNode.h"

// "mivoInstancer" makes a plain transform, "mivoNativeMesh" and
// "mivoMetaObject" plain DAG nodes.
void registerGeometryNodeTypes(mivoNodeTypeList& types)
{
    types.addUnbuilt("mivoParticleEngine", kMivoEngineTypeIdBase + 14);
    types.add("mivoInstancer", kMivoEngineTypeIdBase + 19, &mivoTransformNode::creator);
    types.add<mivoGeometryInstancerNode>("mivoGeometryInstancer");
    types.add<mivoNativeMeshNode>("mivoNativeMesh", &mivoDagNode::creator);
    types.addUnbuilt("mivoDifferentialSurface", kMivoEngineTypeIdBase + 6);
    types.addUnbuilt("mivoCloudSurface", kMivoEngineTypeIdBase + 10);
    types.add<mivoSphereFlakeSurfaceNode>("mivoSphereFlakeSurface");
    types.add<mivoTentacleSurfaceNode>("mivoTentacleSurface");
    types.add<mivoTunnelSurfaceNode>("mivoTunnelSurface");
    types.addUnbuilt("mivoRibbonsSurface", kMivoEngineTypeIdBase + 54);
    types.addUnbuilt("mivoAttractorsSurface", kMivoEngineTypeIdBase + 80);
    types.addUnbuilt("mivoInstancingSurface", kMivoEngineTypeIdBase + 60);
    types.add<mivoStupidBoidsNode>("mivoStupidBoids");
    types.add<mivoDLAGeometryNode>("mivoDLAGeometry");
    types.add<mivoMetaballVolumizerNode>("mivoMetaballVolumizer");
    types.add<mivoMetaObjectNode>("mivoMetaObject", &mivoDagNode::creator);
    types.add<mivoMetaballNode>("mivoMetaball");
    types.addUnbuilt("mivoTextSurface", kMivoEngineTypeIdBase + 76);
}
