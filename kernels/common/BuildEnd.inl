} // namespace KERNEL_NS

#undef KERNEL_NS
#undef KERNEL_NS_JOIN
#undef KERNEL_NS_JOIN2
