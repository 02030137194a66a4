package com.quivra.player;

import android.app.Activity;

/**
 * The calls the game makes on the host activity, found by name through JNI on the
 * class of {@link QuivraPlayer#currentActivity}: static methods {@code (I)V} or
 * {@code ()V}, and the instance method {@code StartPay(I)V}. A host application
 * extends this (or declares the same methods) and answers through
 * {@link QuivraNative#sendMessage}.
 */
public class QuivraGameActivity extends Activity {
  /** Shows advertisement placement {@code index}; a rewarded one answers with its id. */
  public static void GameAD(int index) {}

  /** Loads placement {@code index} ahead of its showing. */
  public static void GameADprestrain(int index) {}

  public static void GameBannerADprestrain() {}

  public static void GameBannerADshow() {}

  public static void CloseBannerAD() {}

  /** Opens the host's quit dialog. */
  public static void QuiteGame() {}

  /** Opens the host's other-games page. */
  public static void MoreGame() {}

  /** Tells the host that a share revived the hero. */
  public static void FuHuo() {}

  /** Starts the payment of store product {@code index}. */
  public void StartPay(int index) {
    // A real host starts its payment here and answers with the product id once paid.
    QuivraNative.sendMessage("SDK", "BuySuccess", Integer.toString(index));
  }
}
