package com.quivra.player;

/**
 * The game's native side, as the host application sees it.
 *
 * <p>The host answers every request of the game by naming a scene object, one of its
 * methods and a text: the purchase and reward answer is {@code sendMessage("SDK",
 * "BuySuccess", "5")}; the channel plugins answer {@code sendMessage("AndroidPlugins",
 * "SDKLoginCallback", json)}. The call returns at once on any thread; the game delivers
 * the message on its own thread at its next frame.
 */
public final class QuivraNative {
  private QuivraNative() {}

  /** Loads the game's library; its JNI_OnLoad hands the Java VM to the game. */
  public static void load() {
    System.loadLibrary("quivra");
  }

  /** Queues {@code method(text)} for the live scene object named {@code objectName}. */
  public static native void sendMessage(String objectName, String method, String text);
}
