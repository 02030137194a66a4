package android.app;

/** Stand-in for the platform class, only so that the host classes compile here. */
public class Activity {}
