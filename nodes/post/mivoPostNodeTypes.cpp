/*
 * Fills the caller's node type list with the post-processing classes, pairing each class with its
 * type name.
 */
#include "nodes/post/mivoPostNodeTypes.h"

#include "graph/mivoNodeTypeList.h"
#include "nodes/post/mivoDepthOfFieldNode.h"
#include "nodes/post/mivoKuwaharaFilterNode.h"
#include "nodes/post/mivoMotionBlurNode.h"
#include "nodes/post/mivoPostProcessingNode.h"
#include "nodes/post/mivoSSAONode.h"
#include "nodes/post/mivoScreenSpaceVolumetricLightNode.h"

void registerPostNodeTypes(mivoNodeTypeList& types)
{
    // The sequence of these calls is the registration order the header promises, so a new type's
    // place in the list matters.
    types.add<mivoPostProcessingNode>("mivoPostProcessing");
    types.add<mivoKuwaharaFilterNode>("mivoKuwaharaFilter");
    types.add<mivoDepthOfFieldNode>("mivoDepthOfField");
    types.add<mivoMotionBlurNode>("mivoMotionBlur");
    types.add<mivoSSAONode>("mivoSSAO");
    types.add<mivoScreenSpaceVolumetricLightNode>("mivoScreenSpaceVolumetricLight");
}
